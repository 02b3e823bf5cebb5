// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/accounts.h"

#include "login/names.h"

// Field positions count from 0. A users line has 4 fields (uid 1, gid 2, hash 3); a passwd line
// has 7 (hash 1, uid 2, gid 3).
const AccountFormat kUsersFormat = {4, 1, 2, 3, "NAME:UID:GID:HASH"};
const AccountFormat kPasswdFormat = {7, 2, 3, 1, "NAME:HASH:UID:GID:GECOS:HOME:SHELL"};

namespace {

// Splits at every colon and keeps empty fields, so n colons give n + 1 fields: "a::b" gives "a",
// "", "b". When no colon is left, substr takes the rest of the line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t colon = line.find(':', start);
    fields.push_back(line.substr(start, colon - start));
    if (colon == std::string_view::npos) return fields;
    start = colon + 1;
  }
}

// What is wrong with one line's fields, or empty.
std::string LineProblem(std::string_view line, const std::vector<std::string_view>& fields,
                        const AccountFormat& format, uint64_t* uid, uint64_t* gid) {
  // Checked before anything else: the carriage return of a CRLF line would otherwise end up inside
  // the last field.
  if (!line.empty() && line.back() == '\r') {
    return "it ends in a carriage return (a Windows line end)";
  }
  if (line.find('\0') != std::string_view::npos) return "it holds a NUL byte";
  // The count must be exact, so a hash that holds a colon fails here and is never cut short.
  if (fields.size() != format.fields) {
    return "it has " + std::to_string(fields.size()) + " fields, not " +
           std::to_string(format.fields) + " (" + format.layout + ")";
  }
  // The bound UINT64_MAX / 10 refuses any value above 1844674407370955161.
  if (!ParseNumber(fields[format.uid_field], UINT64_MAX / 10, uid)) {
    return "its uid is not a number";
  }
  if (!ParseNumber(fields[format.gid_field], UINT64_MAX / 10, gid)) {
    return "its gid is not a number";
  }
  if (fields[format.hash_field].empty()) return "its hash is empty";
  return "";
}

}  // namespace

bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value) {
  // At most 19 digits, so number * 10 + digit cannot overflow: 9999999999999999999 is below 2^64 -
  // 1. "0" passes; "007" and "" do not.
  if (text.empty() || text.size() > 19 || (text[0] == '0' && text.size() > 1)) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  if (number > max) return false;
  *value = number;
  return true;
}

Accounts ParseAccounts(std::string_view text, const AccountFormat& format) {
  Accounts accounts;
  int number = 0;
  size_t start = 0;
  // Stops once start reaches the end, so a final line feed adds no empty line. Every line is
  // counted, blank and comment lines too, so the numbers in messages match the file's own lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    number++;
    // Only a '#' in the first column makes a comment; " #x" is parsed as an entry.
    if (line.empty() || line[0] == '#') continue;

    std::vector<std::string_view> fields = Fields(line);
    std::string name(fields[0]);
    Account account;
    account.line = number;
    std::string problem = LineProblem(line, fields, format, &account.uid, &account.gid);
    // A line gets exactly one of a problem or a hash, never both.
    if (!problem.empty()) {
      accounts.problems.push_back("line " + std::to_string(number) + ": " + problem);
      account.problem = "line " + std::to_string(number) + " is malformed: " + problem;
    } else {
      account.hash = std::string(fields[format.hash_field]);
    }
    // A name that no login can take needs no entry; its line is reported all the same.
    if (!IsValidName(name)) {
      // A line that is already malformed has been reported once, so its invalid name adds no
      // second message.
      if (problem.empty()) {
        accounts.problems.push_back("line " + std::to_string(number) + ": the name " + Shown(name) +
                                    " is not a valid name");
      }
      continue;
    }
    // emplace keeps the first entry. On any later repeat, that first entry is flagged and loses
    // its hash, and the later line never becomes an entry. A malformed line with a valid name
    // still takes its name, so it blocks later lines that use the same name.
    auto [entry, added] = accounts.by_name.emplace(name, account);
    if (!added) {
      accounts.problems.push_back("line " + std::to_string(number) + ": " + name +
                                  " is already on line " + std::to_string(entry->second.line));
      // Whichever line was meant, neither is taken: a password changed by adding a line must
      // not leave the old one working.
      entry->second.problem = name + " is on line " + std::to_string(entry->second.line) +
                              " and again on line " + std::to_string(number);
      entry->second.hash.clear();
    }
  }
  return accounts;
}

// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/request.h"

#include <set>

// A request ends with a line that is exactly "end": "account:a\nend\n" and "end\n" are whole, but
// "xend\n" is not, because the "end\n" must start the bytes or follow a newline.
bool IsWhole(std::string_view bytes) {
  constexpr std::string_view kEnd = "end\n";
  if (bytes.size() < kEnd.size() || bytes.substr(bytes.size() - kEnd.size()) != kEnd) {
    return false;
  }
  return bytes.size() == kEnd.size() || bytes[bytes.size() - kEnd.size() - 1] == '\n';
}

std::string ParseRequest(std::string_view bytes, Request* request) {
  if (bytes.size() > kLongestRequest) return "a request of more than 8192 bytes";
  if (!IsWhole(bytes)) return "a request without its end";
  if (bytes.find('\0') != std::string_view::npos) return "a request with a NUL byte";
  std::set<std::string_view> seen;
  // IsWhole guarantees that REST is empty or ends with '\n', so each find below finds a newline
  // and no last line is left without one.
  std::string_view rest = bytes.substr(0, bytes.size() - 4);  // without "end\n"
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return "a request line without a key";
    std::string_view key = line.substr(0, colon), value = line.substr(colon + 1);
    // The keys are views into BYTES, and every key counts against a second appearance, including
    // keys that are otherwise ignored.
    if (!seen.insert(key).second) return "a request with a key twice";
    // Fields are filled as lines are read, so after a refusal REQUEST may hold some of them.
    if (key == "account") request->account = std::string(value);
    if (key == "password") request->password = std::string(value);
    if (key == "peer") request->peer = std::string(value);
  }
  if (seen.count("account") == 0 || seen.count("password") == 0) {
    return "a request without an account and a password";
  }
  return "";
}

std::string Accepted(uint32_t uid, uint32_t gid, std::string_view root) {
  return "auth_ok:1\nuid:" + std::to_string(uid) + "\ngid:" + std::to_string(gid) +
         "\ndir:" + std::string(root) + "\nend\n";
}

std::string Refused() { return "auth_ok:-1\nend\n"; }

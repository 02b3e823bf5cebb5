// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// The files that name the users: pure-ftpd's users file (NAME:UID:GID:HASH) and a file in
// /etc/passwd's format, such as ProFTPD's AuthUserFile (NAME:HASH:UID:GID:GECOS:HOME:SHELL).
// Both are read whole; a name is taken from a line only when nothing about that line, or about
// that name elsewhere in the file, is in doubt.
#ifndef VESTRILL_LOGIN_ACCOUNTS_H
#define VESTRILL_LOGIN_ACCOUNTS_H

#include <stdint.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct AccountFormat {
  size_t fields;
  size_t uid_field, gid_field, hash_field;  // counted from 0; the name is field 0
  const char* layout;                       // for messages: "NAME:UID:GID:HASH"
};
extern const AccountFormat kUsersFormat;
extern const AccountFormat kPasswdFormat;

struct Account {
  uint64_t uid = 0, gid = 0;  // as written, up to 4294967295 and beyond: bounds are the caller's
  std::string hash;
  int line = 0;
  // Why no login may take this name: the line is malformed, or the name is on more than one
  // line. Empty when the account is sound.
  std::string problem;
};

struct Accounts {
  std::unordered_map<std::string, Account> by_name;
  // Every malformed line, with its number, whether or not a name could be read from it.
  std::vector<std::string> problems;
};

// Reads the lines of TEXT: each ends with a line feed, but the last may lack one; empty lines
// and lines that start with '#' say nothing.
Accounts ParseAccounts(std::string_view text, const AccountFormat& format);

// A number as a file or a setting writes it: decimal digits only, no sign, no leading zero, at
// most MAX.
bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value);

#endif

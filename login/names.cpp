// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/names.h"

#include <stdio.h>

namespace {

bool IsLowerOrUnderscore(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigitOrDash(char c) { return (c >= '0' && c <= '9') || c == '-'; }

bool IsPrintable(unsigned char c) { return c >= 0x20 && c < 0x7f; }
bool IsShellSpecial(char c) {
  // The characters that get a backslash in the plain form.
  for (char special : std::string_view(" \t'\"\\$`|&;<>()*?[]{}~#!^")) {
    if (c == special) return true;
  }
  return false;
}

}  // namespace

bool IsValidName(std::string_view name) {
  // Example: "9a" and "-x" are refused by their first byte, and a 33-byte name by its length.
  if (name.empty() || name.size() > 32 || !IsLowerOrUnderscore(name[0])) return false;
  for (char c : name.substr(1)) {
    if (!IsLowerOrUnderscore(c) && !IsDigitOrDash(c)) return false;
  }
  return true;
}

std::string Shown(std::string_view name) {
  // Truncation comes first, so a 100-byte name shows only its first 64 bytes.
  name = name.substr(0, 64);
  if (name.empty()) return "''";
  bool plain = true;
  // Any byte outside 0x20 to 0x7e, including each byte of a UTF-8 character, switches to the
  // $'...' form.
  for (char c : name) plain = plain && IsPrintable(static_cast<unsigned char>(c));
  std::string shown;
  if (plain) {
    for (char c : name) {
      if (IsShellSpecial(c)) shown += '\\';
      shown += c;
    }
    return shown;
  }
  shown = "$'";
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    // Inside $'...', only a quote and a backslash need escaping among printable bytes. Example:
    // byte 0xC3 becomes \303.
    if (c == '\'' || c == '\\') {
      shown += '\\';
      shown += c;
    } else if (IsPrintable(byte)) {
      shown += c;
    } else {
      char octal[5];
      snprintf(octal, sizeof octal, "\\%03o", byte);
      shown += octal;
    }
  }
  return shown + "'";
}

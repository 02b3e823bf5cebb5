// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// Account names, which come from the client: which are taken, and how any is logged.
#ifndef VESTRILL_LOGIN_NAMES_H
#define VESTRILL_LOGIN_NAMES_H

#include <string>
#include <string_view>

// A portable user name, ^[a-z_][a-z0-9_-]{0,31}$ in bytes, whatever the locale: it becomes a
// path, so no slash, no dot, nothing else.
bool IsValidName(std::string_view name);

// The name as a log line shows it: as it is when it holds nothing unusual, else quoted as a
// shell would read it back ($'jos\303\251'); at most its first 64 bytes.
std::string Shown(std::string_view name);

#endif

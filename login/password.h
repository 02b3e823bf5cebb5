// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// Password checks against crypt(3) hashes, through libxcrypt.
#ifndef VESTRILL_LOGIN_PASSWORD_H
#define VESTRILL_LOGIN_PASSWORD_H

#include <string>
#include <string_view>

// The most a hash may cost to check: a users file is read at every login, and one costly hash
// must not hold the server. yescrypt's memory (128 * r * N bytes: Debian's default is 16 MiB),
// and SHA-512-crypt's rounds (5000 unless the hash says otherwise).
constexpr unsigned long long kMostYescryptMemory = 64ull << 20;
constexpr unsigned long kMostSha512Rounds = 500000;

// Why HASH is not checked, or empty: only yescrypt ($y$) and SHA-512-crypt ($6$) are taken,
// since older forms cut a password short (DES after 8 bytes), within the costs above.
std::string HashProblem(std::string_view hash);

// Whether PASSWORD gives HASH, which HashProblem has taken. The comparison takes the same time
// wherever the two differ, and the copies made here are cleared before it returns. It
// allocates nothing.
bool PasswordMatches(const char* password, const char* hash);

// Overwrites a secret where the compiler cannot leave the write out.
void Clear(std::string& secret);

#endif

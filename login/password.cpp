// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/password.h"

#include <crypt.h>
#include <string.h>

#include "login/accounts.h"

namespace {

constexpr std::string_view kAlphabet =
    "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// yescrypt's parameters, as libxcrypt writes them for every cost it offers: a flavour, then
// log2(N) and r, each one character of crypt's alphabet standing for its index plus one. Longer
// forms (parallelism, time) are not taken.
std::string YescryptProblem(std::string_view parameters) {
  if (parameters.size() != 3) return "a yescrypt hash with parameters other than N and r";
  // Indexes from 48 on begin a longer encoding, which three characters cannot hold.
  size_t flavour = kAlphabet.find(parameters[0]), log2_n = kAlphabet.find(parameters[1]) + 1,
         r = kAlphabet.find(parameters[2]) + 1;
  if (flavour >= 48 || log2_n == 0 || r == 0 || log2_n > 48 || r > 48) {
    return "a malformed yescrypt hash";
  }
  if (log2_n >= 40 || 128ull * r * (1ull << log2_n) > kMostYescryptMemory) {
    return "a yescrypt hash that needs more than " + std::to_string(kMostYescryptMemory >> 20) +
           " MiB to check";
  }
  return "";
}

}  // namespace

std::string HashProblem(std::string_view hash) {
  for (char c : hash) {
    if (c != '$' && c != '=' && kAlphabet.find(c) == std::string_view::npos) {
      return "a malformed hash";
    }
  }
  if (hash.substr(0, 3) == "$y$") {
    size_t end = hash.find('$', 3);
    if (end == std::string_view::npos) return "a malformed yescrypt hash";
    return YescryptProblem(hash.substr(3, end - 3));
  }
  if (hash.substr(0, 3) == "$6$") {
    constexpr std::string_view kRounds = "rounds=";
    std::string_view rest = hash.substr(3);
    if (rest.substr(0, kRounds.size()) != kRounds) return "";
    rest.remove_prefix(kRounds.size());
    uint64_t rounds = 0;
    if (!ParseNumber(rest.substr(0, rest.find('$')), UINT64_MAX / 10, &rounds)) {
      return "a malformed SHA-512-crypt hash";
    }
    if (rounds > kMostSha512Rounds) {
      return "a SHA-512-crypt hash of more than " + std::to_string(kMostSha512Rounds) + " rounds";
    }
    return "";
  }
  return "a hash that is neither yescrypt ($y$) nor SHA-512-crypt ($6$)";
}

bool PasswordMatches(const char* password, const char* hash) {
  // On the stack: this may run in a child forked from a threaded server, where it allocates
  // nothing.
  crypt_data data;
  memset(&data, 0, sizeof data);
  size_t length = strlen(hash);
  const char* made = crypt_rn(password, hash, &data, sizeof data);
  bool same = false;
  if (made != nullptr && made[0] != '*' && strlen(made) == length) {
    unsigned char differences = 0;
    for (size_t i = 0; i < length; i++) {
      differences |= static_cast<unsigned char>(made[i] ^ hash[i]);
    }
    same = differences == 0;
  }
  explicit_bzero(&data, sizeof data);
  return same;
}

void Clear(std::string& secret) {
  if (!secret.empty()) explicit_bzero(&secret[0], secret.size());
  secret.clear();
}

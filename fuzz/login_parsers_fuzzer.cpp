// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// One parser of vestrill-login's outside input on arbitrary bytes, chosen when it is built
// (VESTRILL_PARSER): pure-ftpd's requests, the users file, a passwd-format file, or the
// settings (arguments separated by NUL bytes). Besides the sanitizers' checks, each result must
// keep its parser's promises.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "login/accounts.h"
#include "login/names.h"
#include "login/request.h"
#include "login/roots.h"
#include "login/settings.h"

namespace {

// Prints which invariant broke and aborts, so libFuzzer keeps the input that caused it.
void Violated(const char* what) {
  fprintf(stderr, "invariant violated: %s\n", what);
  abort();
}

// Only a request that ParseRequest accepts (empty problem string) is checked. A rejected input
// passes whatever its bytes, so these checks test what acceptance promises, not what rejection
// catches.
void CheckRequest(std::string_view bytes) {
  Request request;
  std::string problem = ParseRequest(bytes, &request);
  if (!problem.empty()) return;
  if (bytes.size() > kLongestRequest) Violated("an oversized request was taken");
  if (!IsWhole(bytes)) Violated("a request without its end was taken");
  // Both values go through the same two checks: neither the account nor the password may carry a
  // line feed or a NUL byte into what follows.
  for (const std::string& value : {request.account, request.password}) {
    if (value.find('\n') != std::string::npos) Violated("a value holds a line feed");
    if (value.find('\0') != std::string::npos) Violated("a value holds a NUL byte");
  }
}

void CheckAccounts(std::string_view text, const AccountFormat& format) {
  Accounts accounts = ParseAccounts(text, format);
  for (const auto& [name, account] : accounts.by_name) {
    if (!IsValidName(name)) Violated("an account has an invalid name");
    // Comparing the two emptiness flags catches both wrong cases at once: a sound account with no
    // hash, and a flagged account that still holds a hash.
    if (account.problem.empty() == account.hash.empty()) {
      Violated("a sound account without a hash, or a doubtful one with one");
    }
    if (account.line <= 0) Violated("an account without its line");
  }
}

// Splits at every NUL. The loop runs while start equals the size, so "a\0b\0" gives "a", "b" and
// "", and empty input gives one empty argument.
void CheckSettings(std::string_view bytes) {
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start <= bytes.size()) {
    size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    arguments.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  Settings settings;
  if (!ParseSettings(arguments, &settings).empty()) return;
  if (!CheckFolderPath(settings.roots).empty()) Violated("a folder of roots that is not plain");
  if (settings.timeout < 1 || settings.timeout > 3600) Violated("a deadline out of bounds");
  if (settings.min_uid < 1 || settings.min_gid < 1) Violated("a minimum id of 0");
  // An inner folder, when given, must pass IsValidName, so it is one plain name and not a path.
  if (!settings.inner.empty() && !IsValidName(settings.inner)) Violated("an inner folder path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // VESTRILL_PARSER is fixed when the fuzzer is built. Any value other than 1 to 3 fuzzes the
  // settings.
  switch (VESTRILL_PARSER) {
    case 1:
      CheckRequest(bytes);
      break;
    case 2:
      CheckAccounts(bytes, kUsersFormat);
      break;
    case 3:
      CheckAccounts(bytes, kPasswdFormat);
      break;
    default:
      CheckSettings(bytes);
  }
  return 0;
}

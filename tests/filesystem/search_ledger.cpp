// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "tests/filesystem/search_ledger.h"

#include <algorithm>
#include <vector>

#include "kernel/kernel.h"

namespace {

// Each handle the real FindFirstFileA returned that no FindClose has matched since. A handle given
// out twice is listed twice, so each open needs its own close.
std::vector<HANDLE> open_searches;
// Counts FindClose calls whose handle was not in open_searches. A second close of the same handle
// counts here too.
int bad_closes = 0;

}  // namespace

extern "C" HANDLE __real_FindFirstFileA(LPCSTR path, LPWIN32_FIND_DATAA record);
extern "C" BOOL __real_FindClose(HANDLE search);

extern "C" HANDLE __wrap_FindFirstFileA(LPCSTR path, LPWIN32_FIND_DATAA record) {
  HANDLE search = __real_FindFirstFileA(path, record);
  // INVALID_HANDLE_VALUE means the search failed and needs no close, so it is not recorded.
  if (search != INVALID_HANDLE_VALUE) open_searches.push_back(search);
  return search;
}

extern "C" BOOL __wrap_FindClose(HANDLE search) {
  auto open = std::find(open_searches.begin(), open_searches.end(), search);
  if (open == open_searches.end())
    bad_closes++;
  else
    open_searches.erase(open);
  // The real FindClose runs whether or not the handle was known, so the caller still gets the
  // layer's own result.
  return __real_FindClose(search);
}

namespace search_ledger {

int Open() { return static_cast<int>(open_searches.size()); }
int BadCloses() { return bad_closes; }

void Reset() {
  open_searches.clear();
  bad_closes = 0;
}

}  // namespace search_ledger

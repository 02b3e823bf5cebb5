// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// Keeps account of the searches that pass between the tool and the real POSIX layer: linked
// with -Wl,--wrap=FindFirstFileA,--wrap=FindClose, it stands between the two. The layer's
// handles hold nothing, so a search left open or closed twice shows only here.
#ifndef VESTRILL_TESTS_FILESYSTEM_SEARCH_LEDGER_H
#define VESTRILL_TESTS_FILESYSTEM_SEARCH_LEDGER_H

namespace search_ledger {

// Searches opened and not closed since the last Reset.
int Open();

// Closes of a handle that no open search had, since the last Reset.
int BadCloses();

void Reset();

}  // namespace search_ledger

#endif

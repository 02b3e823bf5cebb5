// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// Stands between the POSIX layer and the C library: linked with -Wl,--wrap=stat,--wrap=mkdir,
// it counts the paths that reach the kernel without a terminator within PATH_MAX bytes. The
// kernel itself reads no further than that, so an unterminated path shows only here.
#ifndef VESTRILL_TESTS_FILESYSTEM_TERMINATED_PATHS_H
#define VESTRILL_TESTS_FILESYSTEM_TERMINATED_PATHS_H

namespace terminated_paths {

// Paths passed unterminated since the last Reset.
int Unterminated();

void Reset();

}  // namespace terminated_paths

#endif

// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// POSIX stand-in for the kernel calls declared in kernel.h. It allocates nothing: a lookup is
// one stat and a creation one mkdir, so a start costs little more than exec itself.
#include <limits.h>
#include <string.h>
#include <sys/stat.h>

#include "kernel/kernel.h"

// Systems without a fixed path limit still have a practical one.
#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

namespace {

// Copies the path into the caller's room with Windows separators turned into POSIX ones; the
// path itself is never written. Returns its length, or PATH_MAX when it does not fit: the
// kernel refuses a path of PATH_MAX bytes or more, so nothing such a path names can exist.
size_t ToPosixPath(LPCSTR path, char (&posix_path)[PATH_MAX]) {
  for (size_t i = 0; i < PATH_MAX; i++) {
    char c = path[i];
    posix_path[i] = c == '\\' ? '/' : c;
    if (c == '\0') return i;
  }
  return PATH_MAX;
}

// Dot names count as hidden, as Windows programs on POSIX customarily report them. The last
// component is the last non-empty one, so "dir/.cache/" names ".cache".
bool IsHiddenName(const char* path, size_t length) {
  const char* end = path + length;
  while (end > path && end[-1] == '/') end--;
  const char* start = end;
  while (start > path && start[-1] != '/') start--;
  length = static_cast<size_t>(end - start);
  if (length == 0 || start[0] != '.') return false;
  if (length == 1 || (length == 2 && start[1] == '.')) return false;
  return true;
}

// The record is filled when the search opens, so a search holds nothing: every handle is this
// one address.
char open_search;

}  // namespace

int lstrlenA(LPCSTR string) {
  if (string == nullptr) return 0;
  size_t length = strlen(string);
  return length > INT_MAX ? INT_MAX : static_cast<int>(length);
}

HANDLE FindFirstFileA(LPCSTR path, LPWIN32_FIND_DATAA record) {
  if (path == nullptr || record == nullptr) return INVALID_HANDLE_VALUE;
  char posix_path[PATH_MAX];
  size_t length = ToPosixPath(path, posix_path);
  struct stat status;
  if (length == PATH_MAX || stat(posix_path, &status) != 0) return INVALID_HANDLE_VALUE;

  DWORD attributes = 0;
  if (S_ISDIR(status.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsHiddenName(posix_path, length)) attributes |= FILE_ATTRIBUTE_HIDDEN;
  record->dwFileAttributes = attributes;
  return &open_search;
}

BOOL FindClose(HANDLE search) { return search == &open_search; }

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (path == nullptr) return 0;
  char posix_path[PATH_MAX];
  return ToPosixPath(path, posix_path) < PATH_MAX && mkdir(posix_path, 0777) == 0;
}

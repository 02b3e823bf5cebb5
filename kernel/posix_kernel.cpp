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

// The path with Windows separators turned into POSIX ones, in the caller's room; the path
// itself is never written. False when there is no path, or when it is too long to fit: the
// kernel refuses a path of PATH_MAX bytes or more, so nothing such a path names can exist.
bool ToPosixPath(LPCSTR path, char (&posix_path)[PATH_MAX]) {
  if (path == nullptr) return false;
  for (size_t i = 0; i < PATH_MAX; i++) {
    posix_path[i] = path[i] == '\\' ? '/' : path[i];
    if (path[i] == '\0') return true;
  }
  return false;
}

// Dot names count as hidden, as Windows programs on POSIX customarily report them. The last
// component is the last non-empty one, so "dir/.cache/" names ".cache".
bool IsHiddenName(const char* path) {
  const char* end = path + strlen(path);
  while (end > path && end[-1] == '/') end--;
  const char* start = end;
  while (start > path && start[-1] != '/') start--;
  size_t length = static_cast<size_t>(end - start);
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
  char posix_path[PATH_MAX];
  struct stat status;
  if (record == nullptr || !ToPosixPath(path, posix_path) || stat(posix_path, &status) != 0)
    return INVALID_HANDLE_VALUE;

  DWORD attributes = 0;
  if (S_ISDIR(status.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (IsHiddenName(posix_path)) attributes |= FILE_ATTRIBUTE_HIDDEN;
  record->dwFileAttributes = attributes;
  return &open_search;
}

BOOL FindClose(HANDLE search) { return search == &open_search; }

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  char posix_path[PATH_MAX];
  return ToPosixPath(path, posix_path) && mkdir(posix_path, 0777) == 0;
}

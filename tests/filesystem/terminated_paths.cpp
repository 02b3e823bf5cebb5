// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "tests/filesystem/terminated_paths.h"

#include <limits.h>
#include <string.h>
#include <sys/stat.h>

namespace {

int unterminated = 0;

// Looks no further than PATH_MAX bytes, the layer's own room for a path.
void Count(const char* path) {
  if (memchr(path, '\0', PATH_MAX) == nullptr) unterminated++;
}

}  // namespace

extern "C" int __real_stat(const char* path, struct stat* status);
extern "C" int __real_mkdir(const char* path, mode_t mode);

extern "C" int __wrap_stat(const char* path, struct stat* status) {
  Count(path);
  return __real_stat(path, status);
}

extern "C" int __wrap_mkdir(const char* path, mode_t mode) {
  Count(path);
  return __real_mkdir(path, mode);
}

namespace terminated_paths {

int Unterminated() { return unterminated; }
void Reset() { unterminated = 0; }

}  // namespace terminated_paths

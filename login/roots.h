// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// A user's root in the folder of roots: found as it must be, or made whole and handed over.
//
// The folder of roots is reached from / one directory at a time, never through a link, and
// every directory on the way must be root's and not writable by its group or others (as sshd
// asks of a ChrootDirectory): nobody else can then swap a folder in. Everything after that is
// relative to the folder that was checked.
//
// A root that exists is taken only as a directory of its user's. A missing one is made under
// a temporary name by the tool's own code (one creation request, never a parent), handed to its
// user, and only then renamed into place, with the folder locked: a root is never seen half
// made, and whatever an attempt that was cut off left under the temporary name is cleared by
// the next.
//
// With an inner folder (sshd's ChrootDirectory per user), the root is root's, mode 0755, and
// holds the folder of that name, the user's, mode 0700.
//
// EnsureRoot allocates nothing, so it can run in a child forked from a threaded program.
#ifndef VESTRILL_LOGIN_ROOTS_H
#define VESTRILL_LOGIN_ROOTS_H

#include <stdint.h>

#include <string>

#include "kernel/disk.h"

struct RootRequest {
  const char* roots;  // absolute, without "." or ".." or empty components (CheckFolderPath)
  const char* name;   // a valid name
  uint32_t uid, gid;
  const char* inner;  // the user's folder inside a root of root's, or null
};

enum class RootOutcome : uint8_t {
  kExisted,
  kMade,
  kMissing,  // the folder of roots is missing, or the tool made nothing
  kRefused,
};

enum class RootFault : uint8_t {
  kNone,
  kCannotOpen,      // a directory on the way, or the root, cannot be opened or looked at
  kNotDirectory,    // on the way, or where the root or its inner folder should be
  kUnsafe,          // a directory on the way, or a root of root's, that others may change
  kOwner,           // an existing root, or inner folder, not its user's
  kNotMadeByRoot,   // what the tool's request left is not root's
  kLeftOver,        // what an earlier attempt left cannot be cleared
  kCannotHandOver,  // changing its mode or owner, or renaming it into place, failed
};

struct RootResult {
  RootOutcome outcome = RootOutcome::kRefused;
  RootFault fault = RootFault::kNone;
  int error = 0;                 // errno of the call that failed
  uint32_t owner = 0, mode = 0;  // what was found, for kUnsafe and kOwner
  char where[4200] = "";         // the path concerned
};

RootResult EnsureRoot(Disk& disk, const RootRequest& request);

// What the log says of it: "root /srv/ftp/alice made for uid 50001, gid 50001", "unsafe: ...".
std::string Describe(const RootResult& result, const RootRequest& request);

// Why PATH cannot be a folder of roots, or empty: it must be absolute, at most 4000 bytes,
// without empty, "." or ".." components or control characters.
std::string CheckFolderPath(const std::string& path);

#endif

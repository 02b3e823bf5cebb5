// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// The file system calls that the login program makes beside the tool's four (kernel.h), each
// relative to an open directory and never through a symbolic link, so that a folder checked
// once stays the folder that is worked in. posix_disk.cpp makes them on the real file system;
// the tests have a fake.
//
// Every call returns 0 (or a descriptor, 0 or more) on success and -errno on failure. None
// allocates, so they may run in a child forked from a threaded program.
#ifndef VESTRILL_KERNEL_DISK_H
#define VESTRILL_KERNEL_DISK_H

#include <stdint.h>

struct FileStatus {
  uint32_t owner;
  uint32_t group;
  uint32_t mode;  // permission bits only
  bool is_directory;
};

class Disk {
 public:
  virtual ~Disk() = default;

  // The root directory, "/".
  virtual int OpenRoot() = 0;
  // The directory NAME (one component) in AT, not followed if it is a link.
  virtual int OpenDirectory(int at, const char* name) = 0;
  virtual void Close(int descriptor) = 0;

  virtual int Status(int descriptor, FileStatus* status) = 0;
  // NAME in AT itself, a link as the link.
  virtual int StatusAt(int at, const char* name, FileStatus* status) = 0;

  // Waits for an exclusive lock on an open directory, held until it is closed.
  virtual int Lock(int descriptor) = 0;
  // Makes an open directory the current one, which the tool's own calls work in.
  virtual int ChangeDirectory(int descriptor) = 0;
  virtual int SetOwner(int descriptor, uint32_t owner, uint32_t group) = 0;
  virtual int SetMode(int descriptor, uint32_t mode) = 0;
  // Removes the empty directory NAME in AT, or, with directory false, any other entry.
  virtual int Remove(int at, const char* name, bool directory) = 0;
  // Renames FROM to TO, both in AT; fails with -EEXIST rather than replace TO.
  virtual int RenameNew(int at, const char* from, const char* to) = 0;
  // Sets the mask for what the tool's CreateDirectoryA makes.
  virtual void SetCreationMask(uint32_t mask) = 0;
};

// The real file system.
Disk& PosixDisk();

#endif

// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// The login program's file system calls on Linux: each one system call, relative to an open
// directory, with O_NOFOLLOW or AT_SYMLINK_NOFOLLOW wherever a name is looked up.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/disk.h"

namespace {

// Turns a failing call's -1 into -errno and passes any other value through unchanged, so
// descriptors come back as they are. errno must be read before any other call can change it.
int Result(int value) { return value < 0 ? -errno : value; }

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type,
// which is_directory carries instead. A directory with st_mode 040755 gives mode 0755.
void Fill(const struct stat& from, FileStatus* status) {
  status->owner = from.st_uid;
  status->group = from.st_gid;
  status->mode = from.st_mode & 07777;
  status->is_directory = S_ISDIR(from.st_mode);
}

class Posix final : public Disk {
 public:
  int OpenRoot() override { return Result(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }
  int OpenDirectory(int at, const char* name) override {
    // With O_NOFOLLOW a link at NAME makes the open fail rather than be followed, and O_DIRECTORY
    // makes it fail on anything that is not a directory.
    return Result(openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  void Close(int descriptor) override { close(descriptor); }

  int Status(int descriptor, FileStatus* status) override {
    struct stat found;
    if (fstat(descriptor, &found) != 0) return -errno;
    Fill(found, status);
    return 0;
  }
  int StatusAt(int at, const char* name, FileStatus* status) override {
    struct stat found;
    if (fstatat(at, name, &found, AT_SYMLINK_NOFOLLOW) != 0) return -errno;
    Fill(found, status);
    return 0;
  }

  // Without LOCK_NB, flock blocks until the exclusive lock is granted.
  int Lock(int descriptor) override { return Result(flock(descriptor, LOCK_EX)); }
  int ChangeDirectory(int descriptor) override { return Result(fchdir(descriptor)); }
  int SetOwner(int descriptor, uint32_t owner, uint32_t group) override {
    return Result(fchown(descriptor, owner, group));
  }
  int SetMode(int descriptor, uint32_t mode) override {
    return Result(fchmod(descriptor, static_cast<mode_t>(mode)));
  }
  int Remove(int at, const char* name, bool directory) override {
    return Result(unlinkat(at, name, directory ? AT_REMOVEDIR : 0));
  }
  int RenameNew(int at, const char* from, const char* to) override {
    // RENAME_NOREPLACE makes the kernel itself refuse an existing TO with EEXIST, with no gap
    // between a check and the rename.
    return Result(renameat2(at, from, at, to, RENAME_NOREPLACE));
  }
  void SetCreationMask(uint32_t mask) override { umask(static_cast<mode_t>(mask)); }
};

}  // namespace

// One function-local instance, built on the first call and shared by every caller.
Disk& PosixDisk() {
  static Posix disk;
  return disk;
}

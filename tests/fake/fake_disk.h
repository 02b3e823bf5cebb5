// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// A file system in memory behind both seams: the login program's Disk and the tool's four
// kernel calls, which it answers relative to the directory that ChangeDirectory made current,
// so that the tool's own code makes its directory there. A test builds a tree, may plant a
// fault, and reads back what was made and every call that changed something.
#ifndef VESTRILL_TESTS_FAKE_FAKE_DISK_H
#define VESTRILL_TESTS_FAKE_FAKE_DISK_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kernel/disk.h"

namespace fake {

enum class Kind { kDirectory, kFile, kLink };

struct Node {
  Kind kind = Kind::kDirectory;
  uint32_t owner = 0, group = 0, mode = 0755;
  std::map<std::string, int> entries;  // a directory's, by name
};

class FakeDisk final : public Disk {
 public:
  FakeDisk();

  // Fixtures, by absolute path; parents must exist.
  void Add(const std::string& path, Kind kind, uint32_t owner, uint32_t mode, uint32_t group = 0);
  bool Exists(const std::string& path) const;
  const Node& At(const std::string& path) const;
  std::vector<std::string> Names(const std::string& directory) const;

  // Faults: a call on a path that fails with an errno; the owner that a directory the tool
  // makes gets (root's by default); a creation that makes nothing; what happens on a lock.
  std::map<std::string, int> open_errors, owner_errors, rename_errors;
  uint32_t creator = 0;
  bool creation_fails = false;
  std::function<void()> on_lock;

  // What happened: each change as "mkdir PATH", "chown PATH U:G", "chmod PATH MODE",
  // "rename PATH NAME", "remove PATH", "lock PATH"; and descriptors left open.
  std::vector<std::string> changes;
  int OpenDescriptors() const { return static_cast<int>(descriptors_.size()); }

  // The tool's calls, answered here while this disk is current.
  int FindFirst(const char* path, uint32_t* attributes);
  bool CreateDirectory(const char* path);

  int OpenRoot() override;
  int OpenDirectory(int at, const char* name) override;
  void Close(int descriptor) override;
  int Status(int descriptor, FileStatus* status) override;
  int StatusAt(int at, const char* name, FileStatus* status) override;
  int Lock(int descriptor) override;
  int ChangeDirectory(int descriptor) override;
  int SetOwner(int descriptor, uint32_t owner, uint32_t group) override;
  int SetMode(int descriptor, uint32_t mode) override;
  int Remove(int at, const char* name, bool directory) override;
  int RenameNew(int at, const char* from, const char* to) override;
  void SetCreationMask(uint32_t mask) override { mask_ = mask; }

 private:
  int Lookup(const std::string& path) const;  // a node, or -1
  std::string PathOf(int node) const;
  int NodeOf(int descriptor) const;
  int Open(int node);

  std::vector<Node> nodes_;
  std::map<int, int> parents_;      // node to its directory
  std::map<int, int> descriptors_;  // descriptor to node
  int next_descriptor_ = 100;
  int current_ = 0;
  uint32_t mask_ = 022;
};

// The disk that the tool's calls go to.
extern FakeDisk* current;

}  // namespace fake

#endif

// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "tests/fake/fake_disk.h"

#include <errno.h>

#include <cstring>
#include <stdexcept>

#include "kernel/kernel.h"

namespace fake {

// While this is null, the tool's searches fail and its creations return false.
FakeDisk* current = nullptr;

namespace {

// Splits on both '/' and '\\' and drops empty parts, so "/a//b/" and "a\\b" both give {"a", "b"}
// and "" gives none. The loop runs while start <= size so that the last part, which has no
// separator after it, is kept.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Four octal digits with leading zeros: a mode of 0777 & ~022 prints as "0755".
std::string Octal(uint32_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", mode);
  return text;
}

}  // namespace

// Node 0 is the root, a directory by the Node defaults; Lookup, PathOf and a fresh current_ all
// start from it.
FakeDisk::FakeDisk() { nodes_.push_back(Node()); }

void FakeDisk::Add(const std::string& path, Kind kind, uint32_t owner, uint32_t mode,
                   uint32_t group) {
  // Everything before the last '/' is the parent, so "/home" has slash 0 and its parent is "/".
  size_t slash = path.rfind('/');
  int parent = Lookup(slash == 0 ? "/" : path.substr(0, slash));
  if (parent < 0 || nodes_[static_cast<size_t>(parent)].kind != Kind::kDirectory) {
    throw std::logic_error("no directory for " + path);
  }
  Node node;
  node.kind = kind;
  node.owner = owner;
  node.group = group;
  node.mode = mode;
  nodes_.push_back(node);
  int added = static_cast<int>(nodes_.size() - 1);
  // Adding a name that already exists points the entry at the new node. parents_ lets PathOf climb
  // back to the root.
  nodes_[static_cast<size_t>(parent)].entries[path.substr(slash + 1)] = added;
  parents_[added] = parent;
}

// Walks from the root, returning -1 when a part is missing or its container is not a directory;
// links are not followed, so a link before the last part gives -1.
int FakeDisk::Lookup(const std::string& path) const {
  int node = 0;
  for (const std::string& part : Components(path)) {
    const Node& directory = nodes_[static_cast<size_t>(node)];
    auto entry = directory.entries.find(part);
    if (directory.kind != Kind::kDirectory || entry == directory.entries.end()) return -1;
    node = entry->second;
  }
  return node;
}

bool FakeDisk::Exists(const std::string& path) const { return Lookup(path) >= 0; }

// Throws so that a test asking about a path that is not there stops with a message.
const Node& FakeDisk::At(const std::string& path) const {
  int node = Lookup(path);
  if (node < 0) throw std::logic_error("no " + path);
  return nodes_[static_cast<size_t>(node)];
}

std::vector<std::string> FakeDisk::Names(const std::string& directory) const {
  std::vector<std::string> names;
  for (const auto& entry : At(directory).entries) names.push_back(entry.first);
  return names;
}

// Rebuilds the path by finding each node's name among its parent's entries, root side last, so a
// node two levels down gives "/home/quelt".
std::string FakeDisk::PathOf(int node) const {
  if (node == 0) return "/";
  std::string path;
  while (node != 0) {
    int parent = parents_.at(node);
    for (const auto& entry : nodes_[static_cast<size_t>(parent)].entries) {
      if (entry.second == node) path = "/" + entry.first + path;
    }
    node = parent;
  }
  return path;
}

int FakeDisk::NodeOf(int descriptor) const {
  auto open = descriptors_.find(descriptor);
  return open == descriptors_.end() ? -1 : open->second;
}

// Descriptors count up from 100 and are never reused, so a descriptor used after Close gives
// -EBADF rather than reaching another node.
int FakeDisk::Open(int node) {
  descriptors_[next_descriptor_] = node;
  return next_descriptor_++;
}

int FakeDisk::OpenRoot() { return Open(0); }

// Errors come back as negative errno values. A planted open error, keyed by the child's absolute
// path, is checked before existence, so it can fail the open of a directory that is there; a link
// gives -ELOOP and a file gives -ENOTDIR.
int FakeDisk::OpenDirectory(int at, const char* name) {
  int directory = NodeOf(at);
  if (directory < 0) return -EBADF;
  std::string path = PathOf(directory) + (directory == 0 ? "" : "/") + name;
  if (open_errors.count(path)) return -open_errors[path];
  const Node& parent = nodes_[static_cast<size_t>(directory)];
  auto entry = parent.entries.find(name);
  if (entry == parent.entries.end()) return -ENOENT;
  Kind kind = nodes_[static_cast<size_t>(entry->second)].kind;
  if (kind == Kind::kLink) return -ELOOP;
  if (kind == Kind::kFile) return -ENOTDIR;
  return Open(entry->second);
}

void FakeDisk::Close(int descriptor) {
  // An unknown descriptor is logged in changes as "bad close", so tests see it in order among the
  // changes.
  if (descriptors_.erase(descriptor) == 0) changes.push_back("bad close");
}

int FakeDisk::Status(int descriptor, FileStatus* status) {
  int node = NodeOf(descriptor);
  if (node < 0) return -EBADF;
  const Node& found = nodes_[static_cast<size_t>(node)];
  *status = {found.owner, found.group, found.mode, found.kind == Kind::kDirectory};
  return 0;
}

// Looks up the entry without following it: a link reports its own node, with the directory flag
// false.
int FakeDisk::StatusAt(int at, const char* name, FileStatus* status) {
  int directory = NodeOf(at);
  if (directory < 0) return -EBADF;
  const Node& parent = nodes_[static_cast<size_t>(directory)];
  auto entry = parent.entries.find(name);
  if (entry == parent.entries.end()) return -ENOENT;
  const Node& found = nodes_[static_cast<size_t>(entry->second)];
  *status = {found.owner, found.group, found.mode, found.kind == Kind::kDirectory};
  return 0;
}

int FakeDisk::Lock(int descriptor) {
  int node = NodeOf(descriptor);
  if (node < 0) return -EBADF;
  changes.push_back("lock " + PathOf(node));
  // on_lock lets a test act at the moment of locking, for example by changing the tree before the
  // caller goes on.
  if (on_lock) on_lock();
  return 0;
}

int FakeDisk::ChangeDirectory(int descriptor) {
  int node = NodeOf(descriptor);
  if (node < 0) return -EBADF;
  // current_ is what FindFirst and CreateDirectory resolve their paths against.
  current_ = node;
  return 0;
}

int FakeDisk::SetOwner(int descriptor, uint32_t owner, uint32_t group) {
  int node = NodeOf(descriptor);
  if (node < 0) return -EBADF;
  std::string path = PathOf(node);
  // A planted owner error leaves owner and group unchanged and records no change.
  if (owner_errors.count(path)) return -owner_errors[path];
  nodes_[static_cast<size_t>(node)].owner = owner;
  nodes_[static_cast<size_t>(node)].group = group;
  changes.push_back("chown " + path + " " + std::to_string(owner) + ":" + std::to_string(group));
  return 0;
}

int FakeDisk::SetMode(int descriptor, uint32_t mode) {
  int node = NodeOf(descriptor);
  if (node < 0) return -EBADF;
  nodes_[static_cast<size_t>(node)].mode = mode;
  changes.push_back("chmod " + PathOf(node) + " " + Octal(mode));
  return 0;
}

int FakeDisk::Remove(int at, const char* name, bool directory) {
  int parent = NodeOf(at);
  if (parent < 0) return -EBADF;
  Node& folder = nodes_[static_cast<size_t>(parent)];
  auto entry = folder.entries.find(name);
  if (entry == folder.entries.end()) return -ENOENT;
  const Node& found = nodes_[static_cast<size_t>(entry->second)];
  // The directory flag must match the node: -ENOTDIR when asked to remove a non-directory as one,
  // -EISDIR the other way round. Only the entry is erased; the node stays in nodes_.
  if (directory != (found.kind == Kind::kDirectory)) return directory ? -ENOTDIR : -EISDIR;
  if (directory && !found.entries.empty()) return -ENOTEMPTY;
  changes.push_back("remove " + PathOf(entry->second));
  folder.entries.erase(entry);
  return 0;
}

int FakeDisk::RenameNew(int at, const char* from, const char* to) {
  int parent = NodeOf(at);
  if (parent < 0) return -EBADF;
  std::string path = PathOf(parent) + "/" + from;
  if (rename_errors.count(path)) return -rename_errors[path];
  Node& folder = nodes_[static_cast<size_t>(parent)];
  auto entry = folder.entries.find(from);
  if (entry == folder.entries.end()) return -ENOENT;
  // Never replaces an existing name. The node keeps its index, so open descriptors still reach it.
  if (folder.entries.count(to)) return -EEXIST;
  changes.push_back("rename " + path + " " + to);
  int node = entry->second;
  folder.entries.erase(entry);
  folder.entries[to] = node;
  return 0;
}

// The tool's calls: a search follows links, as stat does; a creation makes one directory.
int FakeDisk::FindFirst(const char* path, uint32_t* attributes) {
  // Resolves from current_, not the root; a link at any part, the last included, ends the search
  // with -ENOENT.
  int node = current_;
  for (const std::string& part : Components(path)) {
    const Node& directory = nodes_[static_cast<size_t>(node)];
    auto entry = directory.entries.find(part);
    if (directory.kind != Kind::kDirectory || entry == directory.entries.end()) return -ENOENT;
    node = entry->second;
    if (nodes_[static_cast<size_t>(node)].kind == Kind::kLink) return -ENOENT;
  }
  *attributes =
      nodes_[static_cast<size_t>(node)].kind == Kind::kDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0;
  return 0;
}

bool FakeDisk::CreateDirectory(const char* path) {
  std::string full = PathOf(current_) + (current_ == 0 ? "" : "/") + path;
  // The attempt is recorded before it is judged, so a refused creation still shows as "mkdir
  // PATH".
  changes.push_back("mkdir " + full);
  // Refused when a fault is planted or any node, file or directory, already has the name.
  if (creation_fails || Exists(full)) return false;
  // The creator owns the new directory as both user and group, and its mode is 0777 less the mask:
  // the default mask 022 gives 0755.
  Add(full, Kind::kDirectory, creator, 0777 & ~mask_, creator);
  return true;
}

}  // namespace fake

namespace {

// Only its address is used, as the one handle this FindFirstFileA returns and the only one
// FindClose accepts.
char open_search;

}  // namespace

int lstrlenA(LPCSTR string) { return string == nullptr ? 0 : static_cast<int>(strlen(string)); }

HANDLE FindFirstFileA(LPCSTR path, LPWIN32_FIND_DATAA record) {
  uint32_t attributes = 0;
  // With no current disk or a failed search, the record is left untouched.
  if (fake::current == nullptr || fake::current->FindFirst(path, &attributes) != 0) {
    return INVALID_HANDLE_VALUE;
  }
  record->dwFileAttributes = attributes;
  return &open_search;
}

BOOL FindClose(HANDLE search) { return search == &open_search; }

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  return fake::current != nullptr && fake::current->CreateDirectory(path);
}

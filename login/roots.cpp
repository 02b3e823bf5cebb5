// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/roots.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "tool/entry.h"

namespace {

// The tool makes a root under this prefix followed by the root's name, so a half-made root never
// carries its final name.
constexpr char kTemporaryPrefix[] = ".vestrill-new.";
// The group and other write bits of a mode.
constexpr uint32_t kWritableByOthers = 022;

// Appends TEXT to a fixed buffer, cutting it short rather than overflowing.
template <size_t N>
void Append(char (&buffer)[N], const char* text) {
  // BUFFER must already hold a NUL within its N bytes, and ROOM keeps one byte for it: with N 8
  // holding "abcd", appending "xyz12" adds only "xyz", giving "abcdxyz".
  size_t length = strlen(buffer);
  size_t room = N - 1 - length;
  size_t add = strlen(text);
  if (add > room) add = room;
  memcpy(buffer + length, text, add);
  buffer[length + add] = '\0';
}

// Serves one call of EnsureRoot: each private method that fails fills the result and returns -1
// (or false), and callers only pass that on.
class Work {
 public:
  Work(Disk& disk, const RootRequest& request, RootResult& result)
      : disk_(disk), request_(request), result_(result) {}

  void Run() {
    int folder = OpenFolder();
    if (folder < 0) return;
    FileStatus status;
    // The name is looked up relative to the checked folder, so nothing above it is walked again.
    int looked = disk_.StatusAt(folder, request_.name, &status);
    if (looked == -ENOENT) {
      Make(folder);
    } else if (looked < 0) {
      Fail(RootFault::kCannotOpen, -looked, RootPath());
    } else {
      Existing(folder, status);
    }
    // Make and Existing leave the folder open, and it is closed only here.
    disk_.Close(folder);
  }

 private:
  // The folder of roots, reached from / without a link, each directory on the way checked.
  int OpenFolder() {
    // WHERE grows one component at a time, so a failure names the deepest directory reached.
    Set("/");
    int at = disk_.OpenRoot();
    if (at < 0) return Fail(RootFault::kCannotOpen, -at, "/");
    if (!SafeOnTheWay(at)) return Closed(at);
    const char* rest = request_.roots;
    char component[256];
    while (*rest != '\0') {
      while (*rest == '/') rest++;
      size_t length = strcspn(rest, "/");
      // Only trailing slashes leave nothing here, as in "/srv/ftp/".
      if (length == 0) break;
      // A component must fit COMPONENT with its NUL, so at most 255 bytes; a longer one is refused
      // as ENAMETOOLONG.
      if (length >= sizeof component)
        return Closed(at, Fail(RootFault::kCannotOpen, ENAMETOOLONG, result_.where));
      memcpy(component, rest, length);
      component[length] = '\0';
      rest += length;
      // Avoids a doubled slash after "/" itself, giving "/srv" rather than "//srv".
      if (strcmp(result_.where, "/") != 0) Append(result_.where, "/");
      Append(result_.where, component);
      int next = disk_.OpenDirectory(at, component);
      // The parent is closed whether or not the child opened, so from here only NEXT is held.
      disk_.Close(at);
      // A missing directory on the way is reported as kMissing, with no fault.
      if (next == -ENOENT) return Missing();
      if (next == -ENOTDIR || next == -ELOOP)
        return Fail(RootFault::kNotDirectory, -next, result_.where);
      if (next < 0) return Fail(RootFault::kCannotOpen, -next, result_.where);
      if (!SafeOnTheWay(next)) return Closed(next);
      at = next;
    }
    return at;
  }

  // A directory that nobody but root can change: root's, not writable by its group or others.
  bool SafeOnTheWay(int directory) {
    FileStatus status;
    int looked = disk_.Status(directory, &status);
    // Fail returns -1, and the comma operator turns the expression into false.
    if (looked < 0) return Fail(RootFault::kCannotOpen, -looked, result_.where), false;
    if (status.owner == 0 && (status.mode & kWritableByOthers) == 0) return true;
    // The owner and mode are kept so that Describe can say what was found.
    result_.owner = status.owner;
    result_.mode = status.mode;
    return Fail(RootFault::kUnsafe, 0, result_.where), false;
  }

  void Existing(int folder, const FileStatus& status) {
    Set(RootPath());
    // A root without an inner folder only has to be a directory of its user's; its mode is not
    // checked.
    if (!status.is_directory) return void(Fail(RootFault::kNotDirectory, 0, result_.where));
    if (request_.inner == nullptr) {
      if (status.owner != request_.uid) return Wrong(RootFault::kOwner, status);
      result_.outcome = RootOutcome::kExisted;
      return;
    }
    // A root of root's, which sshd takes as a chroot, holding the user's folder.
    int root = disk_.OpenDirectory(folder, request_.name);
    if (root < 0) return void(Fail(RootFault::kCannotOpen, -root, result_.where));
    if (SafeOnTheWay(root)) {
      // ROOT_PATH keeps roots/name while WHERE goes on to name the inner folder.
      char root_path[sizeof result_.where] = "";
      Append(root_path, result_.where);
      Append(result_.where, "/");
      Append(result_.where, request_.inner);
      FileStatus inner;
      int looked = disk_.StatusAt(root, request_.inner, &inner);
      if (looked == -ENOENT) {
        // Taken out since (by an administrator, say): made again, as at a first login.
        int locked = disk_.Lock(folder);
        if (locked < 0) {
          Fail(RootFault::kCannotOpen, -locked, request_.roots);
        } else if (Made(root, root_path, request_.inner, true) >= 0) {
          // WHERE ends as roots/name/inner, while a first making leaves roots/name; Describe tells
          // "made again" apart by that.
          Set(root_path);
          Append(result_.where, "/");
          Append(result_.where, request_.inner);
          result_.outcome = RootOutcome::kMade;
        }
      } else if (looked < 0) {
        Fail(RootFault::kCannotOpen, -looked, result_.where);
      } else if (!inner.is_directory) {
        Fail(RootFault::kNotDirectory, 0, result_.where);
      } else if (inner.owner != request_.uid) {
        Wrong(RootFault::kOwner, inner);
      } else {
        result_.outcome = RootOutcome::kExisted;
      }
    }
    disk_.Close(root);
  }

  void Make(int folder) {
    int locked = disk_.Lock(folder);
    if (locked < 0) return void(Fail(RootFault::kCannotOpen, -locked, request_.roots));
    // Someone else may have made it while this waited for the lock.
    FileStatus status;
    // If another process made the root meanwhile, it is checked like any existing root, still
    // under the lock.
    if (disk_.StatusAt(folder, request_.name, &status) == 0) return Existing(folder, status);
    int made = Made(folder, request_.roots, request_.name, request_.inner == nullptr);
    if (made < 0) return;
    // Only a root of root's comes back open; the 0 that Made returns for a user's root is not a
    // descriptor.
    if (made > 0) disk_.Close(made);
    Set(RootPath());
    result_.outcome = RootOutcome::kMade;
  }

  // Makes NAME in AT (which is AT_PATH): under its temporary name, by the tool, then the
  // user's (mode 0700) or, with USERS false, root's (0755) holding the inner folder, then
  // renamed into place. Returns 0 for the user's, the open root of root's, or -1 with the
  // result filled.
  int Made(int at, const char* at_path, const char* name, bool users) {
    // The 300 bytes take the 14-byte prefix plus a component of up to 255 bytes.
    char temporary[300] = "";
    Append(temporary, kTemporaryPrefix);
    Append(temporary, name);
    Set(at_path);
    Append(result_.where, "/");
    Append(result_.where, temporary);
    // From here WHERE names the temporary path, which ClearLeftOver and the failures below report.
    if (ClearLeftOver(at, temporary) < 0) return -1;

    // 077 leaves others no access to a user's root, and 022 leaves them no write access to a root
    // of root's, while the tool makes it and before the modes below are set.
    disk_.SetCreationMask(users ? 077 : 022);
    // The tool gets the temporary name alone, so it creates it in the current directory, which is
    // set to AT here.
    int changed = disk_.ChangeDirectory(at);
    if (changed < 0) return Fail(RootFault::kCannotOpen, -changed, at_path);
    char program[] = "vestrill";
    char* arguments[] = {program, temporary, nullptr};
    RunVestrill(2, arguments);

    int made = disk_.OpenDirectory(at, temporary);
    // The tool made nothing. Describe recognises this case because WHERE, a temporary path, is
    // longer than the folder of roots.
    if (made == -ENOENT) return Missing();
    if (made < 0) return Fail(RootFault::kCannotOpen, -made, result_.where);
    FileStatus status;
    int looked = disk_.Status(made, &status);
    if (looked < 0) return Closed(made, Fail(RootFault::kCannotOpen, -looked, result_.where));
    // Anything not owned by root is refused before any mode or owner is changed.
    if (status.owner != 0) {
      result_.owner = status.owner;
      return Closed(made, Fail(RootFault::kNotMadeByRoot, 0, result_.where));
    }
    int handed = disk_.SetMode(made, users ? 0700 : 0755);
    // The owner is handed over only after the mode is set, and only for the user's folder; a root
    // of root's stays root's.
    if (handed == 0 && users) handed = disk_.SetOwner(made, request_.uid, request_.gid);
    if (handed < 0) return Closed(made, Fail(RootFault::kCannotHandOver, -handed, result_.where));
    if (!users) {
      char made_path[sizeof result_.where] = "";
      Append(made_path, result_.where);
      // The inner folder is made inside the root while it still has its temporary name, so the
      // root appears already holding it. The recursive call overwrote WHERE, which is set back
      // below.
      if (Made(made, made_path, request_.inner, true) < 0) return Closed(made);
      Set(at_path);
      Append(result_.where, "/");
      Append(result_.where, temporary);
    }
    // Renaming comes last, which is what keeps a root from being seen half made.
    int renamed = disk_.RenameNew(at, temporary, name);
    if (renamed < 0) return Closed(made, Fail(RootFault::kCannotHandOver, -renamed, result_.where));
    if (users) return Closed(made, 0);
    return made;
  }

  // Clears what an attempt that was cut off may have left under the temporary name (the path
  // in the result): an empty directory, or one that holds only an empty inner folder.
  int ClearLeftOver(int at, const char* temporary) {
    FileStatus status;
    int looked = disk_.StatusAt(at, temporary, &status);
    if (looked == -ENOENT) return 0;
    // A root of root's that was cut off may hold an empty inner folder. That folder is removed
    // first, ignoring the outcome, so the directory itself can then go.
    if (looked == 0 && status.is_directory && request_.inner != nullptr) {
      int left = disk_.OpenDirectory(at, temporary);
      if (left >= 0) {
        disk_.Remove(left, request_.inner, true);
        disk_.Close(left);
      }
    }
    // A lookup failure other than a missing entry is reported as it stands. If the removal finds
    // the entry missing, another process cleared it, and that counts as done.
    int removed = looked < 0 ? looked : disk_.Remove(at, temporary, status.is_directory);
    if (removed < 0 && removed != -ENOENT) {
      return Fail(RootFault::kLeftOver, -removed, result_.where);
    }
    return 0;
  }

  void Wrong(RootFault fault, const FileStatus& status) {
    result_.owner = status.owner;
    result_.mode = status.mode;
    Fail(fault, 0, result_.where);
  }

  // FAULT stays kNone, which Describe never reaches for this outcome.
  int Missing() {
    result_.outcome = RootOutcome::kMissing;
    return -1;
  }

  int Fail(RootFault fault, int error, const char* where) {
    // The pointers are compared so that passing WHERE itself leaves it as it is, instead of
    // copying the buffer onto itself.
    if (where != result_.where) Set(where);
    result_.outcome = RootOutcome::kRefused;
    result_.fault = fault;
    result_.error = error;
    return -1;
  }

  // Lets a failure close a descriptor and still return Fail's -1, or, with VALUE 0, return
  // success.
  int Closed(int descriptor, int value = -1) {
    disk_.Close(descriptor);
    return value;
  }

  void Set(const char* path) {
    result_.where[0] = '\0';
    Append(result_.where, path);
  }

  // The path is built in a member buffer, so the pointer stays valid while Set or Fail copies it
  // into WHERE, a different buffer.
  const char* RootPath() {
    root_path_[0] = '\0';
    Append(root_path_, request_.roots);
    Append(root_path_, "/");
    Append(root_path_, request_.name);
    return root_path_;
  }

  Disk& disk_;
  const RootRequest& request_;
  RootResult& result_;
  char root_path_[sizeof result_.where] = "";
};

std::string Octal(uint32_t mode) {
  char text[8];
  // Only permission bits are kept: a directory's 040755 gives "0755".
  snprintf(text, sizeof text, "%04o", mode & 07777);
  return text;
}

}  // namespace

RootResult EnsureRoot(Disk& disk, const RootRequest& request) {
  // The result starts as kRefused with no fault, so one that is never filled reads as "checking
  // ... failed".
  RootResult result;
  Work(disk, request, result).Run();
  return result;
}

std::string Describe(const RootResult& result, const RootRequest& request) {
  std::string root = std::string(request.roots) + "/" + request.name;
  std::string where = result.where;
  std::string error = result.error != 0 ? strerror(result.error) : "";
  switch (result.outcome) {
    case RootOutcome::kExisted:
      return "root " + root;
    case RootOutcome::kMade:
      // The whole root made: "root /srv/ftp/alice made, its files for uid ...". Only the inner
      // folder made again: "root /srv/ftp/alice: its files made again for uid ...".
      if (request.inner != nullptr) {
        return "root " + root + (where == root ? " made, its " : ": its ") + request.inner +
               (where == root ? "" : " made again") + " for uid " + std::to_string(request.uid) +
               ", gid " + std::to_string(request.gid);
      }
      return "root " + root + " made for uid " + std::to_string(request.uid) + ", gid " +
             std::to_string(request.gid);
    case RootOutcome::kMissing:
      // A missing directory on the way leaves WHERE at a prefix of the folder of roots: with roots
      // "/srv/ftp" and no "/srv", WHERE is "/srv", 4 bytes, and the message says there is no /srv.
      if (where.size() <= strlen(request.roots)) {
        return "root " + root + " is missing: there is no " + where;
      }
      return "root " + root + " is missing after vestrill ran";
    case RootOutcome::kRefused:
      break;
  }
  switch (result.fault) {
    case RootFault::kCannotOpen:
      return "cannot open " + where + ": " + error;
    case RootFault::kNotDirectory:
      return "unsafe: " + where + " is not a directory";
    case RootFault::kUnsafe:
      return "unsafe: " + where + " must be root's and not writable by others, but is uid " +
             std::to_string(result.owner) + "'s, mode " + Octal(result.mode);
    case RootFault::kOwner:
      return "unsafe: " + where + " is uid " + std::to_string(result.owner) + "'s, not uid " +
             std::to_string(request.uid) + "'s";
    case RootFault::kNotMadeByRoot:
      return "unsafe: " + where + " was made as uid " + std::to_string(result.owner) + ", not root";
    case RootFault::kLeftOver:
      return "cannot clear " + where + ", left by an earlier attempt: " + error;
    case RootFault::kCannotHandOver:
      return "cannot hand " + where + " over: " + error;
    case RootFault::kNone:
      break;
  }
  return "checking " + root + " failed";
}

std::string CheckFolderPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return "it must be an absolute path";
  // Leaves 200 of WHERE's 4200 bytes for the slash, temporary prefix, names and inner folder that
  // get appended.
  if (path.size() > 4000) return "it is longer than 4000 bytes";
  if (path == "/") return "it must not be / itself";
  size_t start = 1;
  // The loop runs while START is at most the size, so a trailing slash yields an empty last
  // component: "/srv/ftp/" is refused, as is "/srv//ftp".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") {
      return "it must not have empty, . or .. components, nor end with /";
    }
    // OpenFolder's component buffer takes at most 255 bytes.
    if (component.size() > 255) return "a component is longer than 255 bytes";
    start = end + 1;
  }
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "it holds a control character";
  }
  return "";
}

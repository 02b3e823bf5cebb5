// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/make_root.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel/disk.h"
#include "login/accounts.h"
#include "login/bounded_child.h"
#include "login/names.h"
#include "login/roots.h"

namespace {

// Prints LINE to standard output and hands STATUS back, so each caller can end with a single
// return.
int Say(int status, const std::string& line) {
  printf("%s\n", line.c_str());
  return status;
}

// Every refusal exits 2 and its line starts "refused: ".
int Refuse(const std::string& reason) { return Say(2, "refused: " + reason); }

// Runs in the child that RunBounded forks: the RootResult is written into RESULT, and RunBounded
// copies those bytes back to the parent.
void Work(const void* context, void* result) {
  *static_cast<RootResult*>(result) =
      EnsureRoot(PosixDisk(), *static_cast<const RootRequest*>(context));
}

// The passwd-format file's text, when it is root's and nobody else may change it: a user who
// could would choose whose uid a root is handed to.
std::string ReadPasswd(const std::string& path, std::string* text) {
  int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat status;
  if (file < 0 || fstat(file, &status) != 0) {
    std::string problem = path + " cannot be read: " + strerror(errno);
    if (file >= 0) close(file);
    return problem;
  }
  // The checks use fstat on the open descriptor, so the file checked is the file read. Example:
  // mode 0664 gives 0664 & 022 = 020, so the file is refused.
  if (!S_ISREG(status.st_mode) || status.st_uid != 0 || (status.st_mode & 022) != 0) {
    close(file);
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
    return path + " must be a file of root's that others cannot write to, not uid " +
           std::to_string(status.st_uid) + "'s, mode " + mode;
  }
  char buffer[65536];
  ssize_t got;
  // GOT keeps the last read's value: 0 ends the loop at end of file, and a negative value means an
  // error, reported below even when TEXT already holds part of the file.
  while ((got = read(file, buffer, sizeof buffer)) > 0)
    text->append(buffer, static_cast<size_t>(got));
  close(file);
  return got < 0 ? path + " cannot be read: " + strerror(errno) : "";
}

}  // namespace

int MakeRoot(const Settings& settings) {
  std::string name;
  // An unset variable gives an empty name, which IsValidName refuses.
  if (!settings.name_from.empty()) {
    const char* from = getenv(settings.name_from.c_str());
    name = from != nullptr ? from : "";
  } else {
    name = settings.operands[0];
  }
  if (!IsValidName(name)) return Refuse("invalid name " + Shown(name));

  uint64_t uid = 0, gid = 0;
  // Without a passwd-format file, the uid and gid come from the second and third operands.
  if (settings.passwd.empty()) {
    if (!ParseNumber(settings.operands[1], UINT64_MAX / 10, &uid) ||
        !ParseNumber(settings.operands[2], UINT64_MAX / 10, &gid)) {
      return Refuse("the uid and gid must be numbers");
    }
  } else {
    std::string text;
    std::string problem = ReadPasswd(settings.passwd, &text);
    if (!problem.empty()) return Refuse(problem);
    Accounts accounts = ParseAccounts(text, kPasswdFormat);
    auto entry = accounts.by_name.find(name);
    if (entry == accounts.by_name.end()) return Refuse(name + " is not in " + settings.passwd);
    if (!entry->second.problem.empty()) {
      return Refuse(settings.passwd + ": " + entry->second.problem);
    }
    uid = entry->second.uid;
    gid = entry->second.gid;
  }
  // Example: uid 500 with min_uid 1000 gives "uid 500 is outside 1000 to 4294967294". Passing this
  // check keeps the uint32_t casts below exact.
  for (auto [what, id, least] :
       {std::tuple("uid", uid, settings.min_uid), std::tuple("gid", gid, settings.min_gid)}) {
    if (id < least || id > 4294967294) {
      return Refuse(std::string(what) + " " + std::to_string(id) + " is outside " +
                    std::to_string(least) + " to 4294967294");
    }
  }

  // The request points into SETTINGS and NAME, and both outlive RunBounded.
  RootRequest request = {settings.roots.c_str(), name.c_str(), static_cast<uint32_t>(uid),
                         static_cast<uint32_t>(gid),
                         settings.inner.empty() ? nullptr : settings.inner.c_str()};
  RootResult result;
  std::string root = settings.roots + "/" + name;
  // On a timeout or failure, RESULT is not read.
  switch (RunBounded(settings.timeout, Work, &request, &result, sizeof result)) {
    case ChildEnd::kTimedOut:
      return Refuse(root + " took longer than " + std::to_string(settings.timeout) +
                    " s to check or make");
    case ChildEnd::kFailed:
      return Refuse("checking " + root + " failed");
    case ChildEnd::kFinished:
      break;
  }
  // kMissing still prints its description but exits 1; kRefused falls through to the Refuse after
  // the switch.
  switch (result.outcome) {
    case RootOutcome::kExisted:
    case RootOutcome::kMade:
      return Say(0, Describe(result, request));
    case RootOutcome::kMissing:
      return Say(1, Describe(result, request));
    case RootOutcome::kRefused:
      break;
  }
  return Refuse(Describe(result, request));
}

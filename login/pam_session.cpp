// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/pam_session.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kernel/disk.h"
#include "login/bounded_child.h"
#include "login/names.h"
#include "login/roots.h"

namespace {

void Work(const void* context, void* result) {
  *static_cast<RootResult*>(result) =
      EnsureRoot(PosixDisk(), *static_cast<const RootRequest*>(context));
}

// Whether the account NAME, whose primary group is GID, is a member of GROUP, by every source
// the system's user database has.
bool IsMember(const char* name, gid_t gid, const std::string& group) {
  struct group* wanted = getgrnam(group.c_str());
  if (wanted == nullptr) return false;
  gid_t wanted_gid = wanted->gr_gid;
  if (gid == wanted_gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (getgrouplist(name, gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (getgrouplist(name, gid, groups.data(), &count) < 0) return false;
  }
  for (int i = 0; i < count; i++) {
    if (groups[static_cast<size_t>(i)] == wanted_gid) return true;
  }
  return false;
}

}  // namespace

int PamSession(const Settings& settings, Syslog& log) {
  const char* type = getenv("PAM_TYPE");
  const char* user = getenv("PAM_USER");
  const char* service = getenv("PAM_SERVICE");
  // Only the session's opening: closing it, or another PAM step, has nothing to do.
  if (type == nullptr || strcmp(type, "open_session") != 0) return 0;
  std::string name = user != nullptr ? user : "";
  std::string session = "session " + Shown(name) + " (" + Shown(service ? service : "") + "): ";

  // The user database may be a network's: a lookup that hangs ends the hook, and the session.
  alarm(static_cast<unsigned>(settings.timeout) + 5);
  // By name only: a name of digits is not a uid. The group comes first, so that an account
  // outside it is never refused by the name rule.
  struct passwd* account = getpwnam(name.c_str());
  if (account == nullptr) return 0;
  if (!IsMember(name.c_str(), account->pw_gid, settings.group)) return 0;
  uid_t uid = account->pw_uid;
  gid_t gid = account->pw_gid;
  alarm(0);

  std::string refusal;
  if (!IsValidName(name)) {
    refusal = "invalid name";
  } else if (uid < settings.min_uid || uid > 4294967294u) {
    refusal = "uid " + std::to_string(uid) + " is outside " + std::to_string(settings.min_uid) +
              " to 4294967294";
  } else if (gid < settings.min_gid || gid > 4294967294u) {
    refusal = "gid " + std::to_string(gid) + " is outside " + std::to_string(settings.min_gid) +
              " to 4294967294";
  }
  if (!refusal.empty()) {
    log.LogNow(session + "refused, " + refusal);
    return 1;
  }

  RootRequest request = {settings.roots.c_str(), name.c_str(), uid, gid,
                         settings.inner.empty() ? nullptr : settings.inner.c_str()};
  RootResult result;
  std::string root = settings.roots + "/" + name;
  switch (RunBounded(settings.timeout, Work, &request, &result, sizeof result)) {
    case ChildEnd::kTimedOut:
      log.LogNow(session + "refused, " + root + " took longer than " +
                 std::to_string(settings.timeout) + " s to check or make");
      return 1;
    case ChildEnd::kFailed:
      log.LogNow(session + "refused, checking " + root + " failed");
      return 1;
    case ChildEnd::kFinished:
      break;
  }
  bool there = result.outcome == RootOutcome::kExisted || result.outcome == RootOutcome::kMade;
  log.LogNow(session + (there ? "accepted, " : "refused, ") + Describe(result, request));
  return there ? 0 : 1;
}

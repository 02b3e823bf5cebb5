// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// A user's root against the fake disk: each rule with a row on each side of its boundary, and
// each on its own (the other checks of the row pass), so that one check cannot hide another's
// removal.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "login/roots.h"
#include "tests/fake/fake_disk.h"

namespace {

using fake::Kind;
// The user's ids in every test. They differ, so a uid and gid swapped in a chown or a message
// shows up as a failure.
constexpr uint32_t kUid = 50001, kGid = 50002;

// Names each generated test after its row's name field instead of its index. Names must therefore
// be unique within a table and made only of letters and digits.
template <typename Row>
std::string RowName(const testing::TestParamInfo<Row>& row) {
  return row.param.name;
}

// Each test starts from a fake disk holding /srv and /srv/ftp as root's 0755 directories.
// fake::current points at this disk for the test's duration.
class RootsTest : public testing::Test {
 protected:
  void SetUp() override {
    fake::current = &disk;
    disk.Add("/srv", Kind::kDirectory, 0, 0755);
    disk.Add("/srv/ftp", Kind::kDirectory, 0, 0755);
  }
  void TearDown() override {
    // Every test also checks that EnsureRoot closed each descriptor it opened on the fake disk.
    EXPECT_EQ(disk.OpenDescriptors(), 0) << "a descriptor was left open";
    fake::current = nullptr;
  }

  // Fills request before calling EnsureRoot, so Said describes the result against the same
  // request. With inner null the root has one level; with a name, the root holds an inner folder
  // of that name.
  RootResult Ensure(const char* inner = nullptr) {
    request = {"/srv/ftp", "alice", kUid, kGid, inner};
    return EnsureRoot(disk, request);
  }
  std::string Said(const RootResult& result) { return Describe(result, request); }

  fake::FakeDisk disk;
  // A member, so Said describes the last request, whether Ensure set it or a test set it directly.
  RootRequest request;
};

// Every directory from / to the folder of roots, one at a time.
struct WayCase {
  const char* name;
  const char* path;
  uint32_t owner, mode;
  // Whether EnsureRoot must go on to make the root with this directory set this way.
  bool safe;
};
// clang-format off
const WayCase kWayCases[] = {
    // name                  path        owner  mode   safe
    {"RootIsRoots",          "/",        0,    0755,  true},
    {"RootNotRoots",         "/",        1,    0755,  false},
    {"RootGroupWritable",    "/",        0,    0775,  false},
    {"RootOthersWritable",   "/",        0,    0757,  false},
    {"MiddleIsRoots",        "/srv",     0,    0755,  true},
    {"MiddleReadOnly",       "/srv",     0,    0555,  true},
    {"MiddleNotRoots",       "/srv",     1000, 0755,  false},
    {"MiddleGroupWritable",  "/srv",     0,    0775,  false},
    {"MiddleOthersWritable", "/srv",     0,    0757,  false},
    {"MiddleSticky",         "/srv",     0,    01777, false},
    {"FolderIsRoots",        "/srv/ftp", 0,    0755,  true},
    {"FolderSearchOnly",     "/srv/ftp", 0,    0711,  true},
    {"FolderNotRoots",       "/srv/ftp", 1000, 0755,  false},
    {"FolderGroupWritable",  "/srv/ftp", 0,    0770,  false},
    {"FolderOthersWritable", "/srv/ftp", 0,    0777,  false},
};
// clang-format on

class WayTest : public RootsTest, public testing::WithParamInterface<WayCase> {};

// Gives one directory on the way the row's owner and mode, the others staying root's 0755. Safe
// rows need the root made. Unsafe rows must be refused before any change, naming the owner and the
// mode in four octal digits: group-writable / reads "uid 0's, mode 0775". The rows draw the rule:
// owner 0 and no group or other write bit. Read-only and search-only are taken, while the sticky
// 01777 is still refused.
TEST_P(WayTest, OnlyRootMayChangeADirectoryOnTheWay) {
  const WayCase& row = GetParam();
  // At gives a const node; the cast lets the test edit the fake's node in place.
  fake::Node& directory = const_cast<fake::Node&>(disk.At(row.path));
  directory.owner = row.owner;
  directory.mode = row.mode;
  RootResult result = Ensure();
  if (row.safe) {
    EXPECT_EQ(result.outcome, RootOutcome::kMade) << Said(result);
  } else {
    EXPECT_EQ(result.outcome, RootOutcome::kRefused);
    // "%04o" pads to four digits: 0755 prints as 0755 and 01777 as 1777. The buffer of 8 holds
    // either.
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", row.mode);
    EXPECT_EQ(Said(result), std::string("unsafe: ") + row.path +
                                " must be root's and not writable by others, but is uid " +
                                std::to_string(row.owner) + "'s, mode " + mode);
    EXPECT_EQ(disk.changes, std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, WayTest, testing::ValuesIn(kWayCases), RowName<WayCase>);

// The fake's link node is refused as not a directory rather than followed. The real directory
// added beside it is never used.
TEST_F(RootsTest, ALinkOnTheWayIsNotFollowed) {
  disk.Add("/srv/real", Kind::kDirectory, 0, 0755);
  disk.Add("/srv/ftp/link", Kind::kLink, 0, 0777);
  request = {"/srv/ftp/link", "alice", kUid, kGid, nullptr};
  RootResult result = EnsureRoot(disk, request);
  EXPECT_EQ(result.outcome, RootOutcome::kRefused);
  EXPECT_EQ(Said(result), "unsafe: /srv/ftp/link is not a directory");
}

// A regular file where the folder should be gets the same refusal as a link.
TEST_F(RootsTest, AFileOnTheWay) {
  disk.Add("/srv/ftp/file", Kind::kFile, 0, 0644);
  request = {"/srv/ftp/file", "alice", kUid, kGid, nullptr};
  RootResult result = EnsureRoot(disk, request);
  EXPECT_EQ(Said(result), "unsafe: /srv/ftp/file is not a directory");
}

// A folder that does not exist gives kMissing, not kRefused. Nothing at all is recorded, not even
// a lock.
TEST_F(RootsTest, AMissingFolderMakesNothing) {
  request = {"/srv/ftp/gone", "alice", kUid, kGid, nullptr};
  RootResult result = EnsureRoot(disk, request);
  EXPECT_EQ(result.outcome, RootOutcome::kMissing);
  EXPECT_EQ(Said(result), "root /srv/ftp/gone/alice is missing: there is no /srv/ftp/gone");
  EXPECT_EQ(disk.changes, std::vector<std::string>{});
}

// open_errors makes opening that path fail with the given errno, and the message carries its
// system text.
TEST_F(RootsTest, AFolderThatCannotBeOpenedSaysWhy) {
  disk.open_errors["/srv/ftp"] = EACCES;
  RootResult result = Ensure();
  EXPECT_EQ(result.outcome, RootOutcome::kRefused);
  EXPECT_EQ(Said(result), "cannot open /srv/ftp: Permission denied");
}

// What stands where the root is to be.
struct ExistingCase {
  const char* name;
  Kind kind;
  // The group is never compared: HersAnyGroup, with group 1, is still taken.
  uint32_t owner, group, mode;
  const char* said;  // empty: taken as her root
};
// clang-format off
const ExistingCase kExistingCases[] = {
    // name          kind              owner  group  mode   refused as
    {"Hers",         Kind::kDirectory, kUid,  kGid, 0700, ""},
    {"HersAnyGroup", Kind::kDirectory, kUid,  1,    0700, ""},
    {"HersAnyMode",  Kind::kDirectory, kUid,  kGid, 0755, ""},
    {"AnotherUids",  Kind::kDirectory, 50003, kGid, 0700, "unsafe: /srv/ftp/alice is uid 50003's, not uid 50001's"},
    {"Roots",        Kind::kDirectory, 0,     0,    0755, "unsafe: /srv/ftp/alice is uid 0's, not uid 50001's"},
    {"AFile",        Kind::kFile,      kUid,  kGid, 0600, "unsafe: /srv/ftp/alice is not a directory"},
    {"ALink",        Kind::kLink,      0,     0,    0777, "unsafe: /srv/ftp/alice is not a directory"},
};
// clang-format on

class ExistingTest : public RootsTest, public testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingTest, AnExistingRootIsTakenOnlyAsADirectoryOfTheUsers) {
  const ExistingCase& row = GetParam();
  // Passes the row's group as a fifth argument, which the other setups leave out.
  disk.Add("/srv/ftp/alice", row.kind, row.owner, row.mode, row.group);
  RootResult result = Ensure();
  // An empty said marks a row that must be taken as the existing root.
  if (row.said[0] == '\0') {
    EXPECT_EQ(result.outcome, RootOutcome::kExisted);
    EXPECT_EQ(Said(result), "root /srv/ftp/alice");
  } else {
    EXPECT_EQ(result.outcome, RootOutcome::kRefused);
    EXPECT_EQ(Said(result), row.said);
  }
  // Never changed, never made again.
  EXPECT_EQ(disk.changes, std::vector<std::string>{});
  // Every row, taken or refused, leaves the node's owner as the row gave it.
  EXPECT_EQ(disk.At("/srv/ftp/alice").owner, row.owner);
}

INSTANTIATE_TEST_SUITE_P(Rows, ExistingTest, testing::ValuesIn(kExistingCases),
                         RowName<ExistingCase>);

// The change list fixes the order. The folder is locked first, and the root is made under a
// temporary name. Its mode and owner are set while it is still hidden, and the rename comes last,
// so the root's own name never names a half-made root. At the end the root is the folder's only
// entry.
TEST_F(RootsTest, AMissingRootIsMadeWholeThenPutInPlace) {
  RootResult result = Ensure();
  EXPECT_EQ(result.outcome, RootOutcome::kMade);
  EXPECT_EQ(Said(result), "root /srv/ftp/alice made for uid 50001, gid 50002");
  // One creation, by the tool, of the temporary name alone; locked first; renamed last.
  EXPECT_EQ(disk.changes, (std::vector<std::string>{
                              "lock /srv/ftp",
                              "mkdir /srv/ftp/.vestrill-new.alice",
                              "chmod /srv/ftp/.vestrill-new.alice 0700",
                              "chown /srv/ftp/.vestrill-new.alice 50001:50002",
                              "rename /srv/ftp/.vestrill-new.alice alice",
                          }));
  const fake::Node& root = disk.At("/srv/ftp/alice");
  EXPECT_EQ(root.owner, kUid);
  EXPECT_EQ(root.group, kGid);
  EXPECT_EQ(root.mode, 0700u);
  EXPECT_EQ(disk.Names("/srv/ftp"), std::vector<std::string>{"alice"});
}

// disk.creator makes the fake record the new temporary directory as made by uid 4242. EnsureRoot
// must then refuse to hand it over, and no root may appear.
TEST_F(RootsTest, WhatTheToolLeftIsHandedOverOnlyWhenRootMadeIt) {
  disk.creator = 4242;
  RootResult result = Ensure();
  EXPECT_EQ(result.outcome, RootOutcome::kRefused);
  EXPECT_EQ(Said(result), "unsafe: /srv/ftp/.vestrill-new.alice was made as uid 4242, not root");
  EXPECT_FALSE(disk.Exists("/srv/ftp/alice"));
  // No chown of any path may appear among the changes.
  for (const std::string& change : disk.changes) {
    EXPECT_EQ(change.find("chown"), std::string::npos) << change;
  }
}

TEST_F(RootsTest, NothingMadeByTheToolIsAMissingRoot) {
  // creation_fails makes the fake's mkdir leave nothing behind. That is reported as a missing
  // root, not as a refusal.
  disk.creation_fails = true;
  RootResult result = Ensure();
  EXPECT_EQ(result.outcome, RootOutcome::kMissing);
  EXPECT_EQ(Said(result), "root /srv/ftp/alice is missing after vestrill ran");
  EXPECT_FALSE(disk.Exists("/srv/ftp/alice"));
}

// What an attempt that was cut off left under the temporary name.
struct LeftOverCase {
  const char* name;
  Kind kind;
  // Whether a file is put inside the leftover directory.
  bool holds_something;
  // Whether the next attempt must remove the leftover and go on to make the root.
  bool cleared;
};
// clang-format off
const LeftOverCase kLeftOverCases[] = {
    // name              kind              holds  cleared
    {"EmptyDirectory",  Kind::kDirectory, false, true},
    {"HandedDirectory", Kind::kDirectory, false, true},
    {"AFile",           Kind::kFile,      false, true},
    {"ALink",           Kind::kLink,      false, true},
    {"NonEmpty",        Kind::kDirectory, true,  false},
};
// clang-format on

class LeftOverTest : public RootsTest, public testing::WithParamInterface<LeftOverCase> {};

// HandedDirectory is the empty leftover already given to the user; the owner is picked by
// comparing the row's name. Empty directories, files and links are all cleared. Only a directory
// with contents is refused, with the text of its removal error, and then no root is made.
TEST_P(LeftOverTest, AnAttemptCutOffIsClearedByTheNext) {
  const LeftOverCase& row = GetParam();
  uint32_t owner = std::string(row.name) == "HandedDirectory" ? kUid : 0;
  disk.Add("/srv/ftp/.vestrill-new.alice", row.kind, owner, 0700);
  if (row.holds_something) disk.Add("/srv/ftp/.vestrill-new.alice/x", Kind::kFile, 0, 0600);
  RootResult result = Ensure();
  if (row.cleared) {
    EXPECT_EQ(result.outcome, RootOutcome::kMade) << Said(result);
    EXPECT_EQ(disk.Names("/srv/ftp"), std::vector<std::string>{"alice"});
  } else {
    EXPECT_EQ(result.outcome, RootOutcome::kRefused);
    EXPECT_EQ(Said(result),
              "cannot clear /srv/ftp/.vestrill-new.alice, left by an earlier attempt: "
              "Directory not empty");
    EXPECT_FALSE(disk.Exists("/srv/ftp/alice"));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, LeftOverTest, testing::ValuesIn(kLeftOverCases),
                         RowName<LeftOverCase>);

TEST_F(RootsTest, AHandOverThatFailsLeavesNoRoot) {
  // owner_errors makes the chown of the temporary directory fail with EPERM.
  disk.owner_errors["/srv/ftp/.vestrill-new.alice"] = EPERM;
  RootResult result = Ensure();
  EXPECT_EQ(result.outcome, RootOutcome::kRefused);
  EXPECT_EQ(Said(result), "cannot hand /srv/ftp/.vestrill-new.alice over: Operation not permitted");
  EXPECT_FALSE(disk.Exists("/srv/ftp/alice"));
}

TEST_F(RootsTest, ARenameThatFailsLeavesNoRoot) {
  // rename_errors makes the final rename fail with EIO. Only the outcome and the absence of a root
  // are checked.
  disk.rename_errors["/srv/ftp/.vestrill-new.alice"] = EIO;
  RootResult result = Ensure();
  EXPECT_EQ(result.outcome, RootOutcome::kRefused);
  EXPECT_FALSE(disk.Exists("/srv/ftp/alice"));
}

TEST_F(RootsTest, ARootMadeWhileThisWaitedForTheLockIsTakenAsItIs) {
  // on_lock runs when the lock is taken, standing for another run that made the root meanwhile.
  // EnsureRoot must look again after locking and take that root. It makes no change beyond the
  // lock.
  disk.on_lock = [this] { disk.Add("/srv/ftp/alice", Kind::kDirectory, kUid, 0700, kGid); };
  RootResult result = Ensure();
  EXPECT_EQ(result.outcome, RootOutcome::kExisted);
  EXPECT_EQ(disk.changes, std::vector<std::string>{"lock /srv/ftp"});
}

TEST_F(RootsTest, ARootOfAnotherMadeWhileThisWaitedIsRefused) {
  // The same race, but the root found after locking is uid 7's, so it is refused, still with no
  // change beyond the lock.
  disk.on_lock = [this] { disk.Add("/srv/ftp/alice", Kind::kDirectory, 7, 0700, 7); };
  RootResult result = Ensure();
  EXPECT_EQ(result.outcome, RootOutcome::kRefused);
  EXPECT_EQ(disk.changes, std::vector<std::string>{"lock /srv/ftp"});
}

// A root of root's holding the user's folder, as sshd's ChrootDirectory needs it.
TEST_F(RootsTest, TwoLevelsAreMadeWholeThenPutInPlace) {
  // With inner "files", the outer root is root's 0755 and the inner folder the user's 0700. The
  // inner folder is made and renamed inside the temporary outer one, and the outer rename comes
  // last. Both names therefore appear at once, fully set up.
  RootResult result = Ensure("files");
  EXPECT_EQ(result.outcome, RootOutcome::kMade);
  EXPECT_EQ(Said(result), "root /srv/ftp/alice made, its files for uid 50001, gid 50002");
  EXPECT_EQ(disk.changes, (std::vector<std::string>{
                              "lock /srv/ftp",
                              "mkdir /srv/ftp/.vestrill-new.alice",
                              "chmod /srv/ftp/.vestrill-new.alice 0755",
                              "mkdir /srv/ftp/.vestrill-new.alice/.vestrill-new.files",
                              "chmod /srv/ftp/.vestrill-new.alice/.vestrill-new.files 0700",
                              "chown /srv/ftp/.vestrill-new.alice/.vestrill-new.files 50001:50002",
                              "rename /srv/ftp/.vestrill-new.alice/.vestrill-new.files files",
                              "rename /srv/ftp/.vestrill-new.alice alice",
                          }));
  // The outer level stays root's; only the inner folder is handed to the user.
  EXPECT_EQ(disk.At("/srv/ftp/alice").owner, 0u);
  EXPECT_EQ(disk.At("/srv/ftp/alice").mode, 0755u);
  EXPECT_EQ(disk.At("/srv/ftp/alice/files").owner, kUid);
  EXPECT_EQ(disk.At("/srv/ftp/alice/files").mode, 0700u);
}

struct TwoLevelCase {
  const char* name;
  uint32_t root_owner, root_mode;
  Kind inner_kind;  // kLink here stands for "no inner folder"
  uint32_t inner_owner;
  RootOutcome outcome;
  // The exact Describe text expected for the row.
  const char* said;
};
// clang-format off
const TwoLevelCase kTwoLevelCases[] = {
    // name               root: owner mode   inner: kind      owner  outcome                 said
    {"Sound",             0,    0755, Kind::kDirectory, kUid, RootOutcome::kExisted, "root /srv/ftp/alice"},
    {"RootTheUsers",      kUid, 0755, Kind::kDirectory, kUid, RootOutcome::kRefused, "unsafe: /srv/ftp/alice must be root's and not writable by others, but is uid 50001's, mode 0755"},
    {"RootGroupWritable", 0,    0775, Kind::kDirectory, kUid, RootOutcome::kRefused, "unsafe: /srv/ftp/alice must be root's and not writable by others, but is uid 0's, mode 0775"},
    {"InnerAnothers",     0,    0755, Kind::kDirectory, 7,    RootOutcome::kRefused, "unsafe: /srv/ftp/alice/files is uid 7's, not uid 50001's"},
    {"InnerAFile",        0,    0755, Kind::kFile,      kUid, RootOutcome::kRefused, "unsafe: /srv/ftp/alice/files is not a directory"},
    {"InnerMissing",      0,    0755, Kind::kLink,      0,    RootOutcome::kMade,    "root /srv/ftp/alice: its files made again for uid 50001, gid 50002"},
};
// clang-format on

class TwoLevelTest : public RootsTest, public testing::WithParamInterface<TwoLevelCase> {};

// The outer root gets the owner and mode from the row; kLink means no inner folder is added. For a
// made outcome only the new inner folder's owner and mode are checked. Every other outcome must
// leave the disk unchanged. So an existing sound root with a missing inner folder gets the folder
// alone, and the root is not replaced.
TEST_P(TwoLevelTest, AnExistingRootOfRootsAndTheUsersFolder) {
  const TwoLevelCase& row = GetParam();
  disk.Add("/srv/ftp/alice", Kind::kDirectory, row.root_owner, row.root_mode);
  if (row.inner_kind != Kind::kLink) {
    disk.Add("/srv/ftp/alice/files", row.inner_kind, row.inner_owner, 0700);
  }
  RootResult result = Ensure("files");
  EXPECT_EQ(result.outcome, row.outcome);
  EXPECT_EQ(Said(result), row.said);
  if (row.outcome == RootOutcome::kMade) {
    EXPECT_EQ(disk.At("/srv/ftp/alice/files").owner, kUid);
    EXPECT_EQ(disk.At("/srv/ftp/alice/files").mode, 0700u);
  } else {
    EXPECT_EQ(disk.changes, std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TwoLevelTest, testing::ValuesIn(kTwoLevelCases),
                         RowName<TwoLevelCase>);

// Folders of roots as settings give them.
struct FolderPathCase {
  const char* path;
  // Whether CheckFolderPath must return an empty problem.
  bool taken;
};
// clang-format off
const FolderPathCase kFolderPathCases[] = {
    {"/srv/ftp",    true},     {"/a",               true},          {"srv/ftp", false},   {"",         false},
    {"/",           false},           {"/srv/ftp/", false},  {"/srv//ftp",      false}, {"/srv/./ftp", false},
    {"/srv/../ftp", false}, {"/srv/f\ttp",          false}, {"/srv/ftp.d",      true},
};
// clang-format on

TEST(FolderPath, OnlyAPlainAbsolutePath) {
  // Only an absolute path with no empty, "." or ".." component and no trailing slash is taken. "/"
  // alone and a path with a tab are refused, while a dot inside a name is fine.
  for (const FolderPathCase& row : kFolderPathCases) {
    EXPECT_EQ(CheckFolderPath(row.path).empty(), row.taken) << row.path;
  }
  // "/" plus 256 bytes is refused and "/" plus 255 is taken, the two sides of the length limit.
  EXPECT_FALSE(CheckFolderPath("/" + std::string(256, 'x')).empty());
  EXPECT_TRUE(CheckFolderPath("/" + std::string(255, 'x')).empty());
}

}  // namespace

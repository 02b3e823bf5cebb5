// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// DirectoryExists against the real file system: through our POSIX layer natively, with every
// search accounted for, and through the real KERNEL32 in the Windows build.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "tool/directory_exists.h"
#include "tool/entry.h"
#ifndef _WIN32
#include "tests/filesystem/search_ledger.h"
#include "tests/filesystem/terminated_paths.h"
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Each test gets a scratch directory of its own, with these entries in it.
class DirectoryExistsOnDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = fs::temp_directory_path() /
               (std::string("vestrill-") + test->name() + "-" + std::to_string(Random()));
    fs::create_directories(scratch_ / "dir" / "inner");
    fs::create_directories(scratch_ / ".hidden-dir");
    std::ofstream(scratch_ / "file") << "data";
    std::ofstream(scratch_ / ".hidden-file") << "data";
#ifdef _WIN32
    // A leading dot hides nothing on Windows (Wine 10 agrees; Wine 8 hid dot names itself):
    // hidden entries are made so.
    for (const char* name : {".hidden-dir", ".hidden-file"}) {
      std::string path = (scratch_ / name).string();
      DWORD attributes = GetFileAttributesA(path.c_str());
      ASSERT_NE(SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN), 0) << name;
      ASSERT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN) << name;
    }
#endif
  }
  void TearDown() override { fs::remove_all(scratch_); }

  // Checks the path, given relative to the scratch directory, and returns the result.
  int Check(int include_hidden, const std::string& relative) {
    std::string path = scratch_.string() + (kWindows ? "\\" : "/") + relative;
    std::vector<char> buffer(path.c_str(), path.c_str() + path.size() + 1);
#ifndef _WIN32
    search_ledger::Reset();
#endif
    int result = DirectoryExists(include_hidden, buffer.data());
#ifndef _WIN32
    EXPECT_EQ(search_ledger::Open(), 0) << "search left open";
    EXPECT_EQ(search_ledger::BadCloses(), 0) << "search closed twice";
#endif
    EXPECT_EQ(std::string(buffer.data()), path) << "buffer changed";
    EXPECT_FALSE(fs::exists(scratch_ / "created")) << "the check must only look";
    return result;
  }

  static unsigned Random() { return static_cast<unsigned>(std::random_device()()); }

  fs::path scratch_;
};

struct DiskCase {
  const char* path;
  int with_hidden;     // result with the include-hidden flag 1
  int without_hidden;  // ... and with 0
};

TEST_F(DirectoryExistsOnDiskTest, JudgesEntriesByTypeAndVisibility) {
  const DiskCase
      cases[] =
          {
              {"dir", 1, 1},           {"dir/inner", 1, 1},
              {"dir\\inner", 1, 1},  // a backslash separates components on both builds
              {".hidden-dir", 1, 0},   {"file", 0, 0},
              {".hidden-file", 0, 0},  {"missing", 0, 0},
              {"missing/child", 0, 0}, {"file/child", 0, 0},
              {"dir/.", 1, 1},         {"dir/..", 1, 1},
          };
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Check(1, c.path), c.with_hidden);
    EXPECT_EQ(Check(0, c.path), c.without_hidden);
  }
}

// Where the two systems name things differently: the results differ, on purpose.
TEST_F(DirectoryExistsOnDiskTest, PlatformNaming) {
  // POSIX resolves a trailing separator to the directory; a Windows search does not match it.
  EXPECT_EQ(Check(1, "dir/"), kWindows ? 0 : 1);
  EXPECT_EQ(Check(1, "dir\\"), kWindows ? 0 : 1);
  // Windows reads `*` and `?` as wildcards and judges the first match; POSIX names have them as
  // ordinary characters, and there is no such entry.
  EXPECT_EQ(Check(1, "di?"), kWindows ? 1 : 0);
  EXPECT_EQ(Check(1, "d*"), kWindows ? 1 : 0);
}

#ifndef _WIN32
TEST_F(DirectoryExistsOnDiskTest, PosixOnlyNames) {
  fs::create_directory(scratch_ / "a*b");
  fs::create_directory(scratch_ / "C:");
  fs::create_directory_symlink(scratch_ / "dir", scratch_ / "link-to-dir");
  fs::create_symlink(scratch_ / "missing", scratch_ / "dangling");
  EXPECT_EQ(Check(1, "a*b"), 1) << "a star is an ordinary character";
  EXPECT_EQ(Check(1, "link-to-dir"), 1) << "a link to a directory counts as the directory";
  EXPECT_EQ(Check(1, "dangling"), 0);
  EXPECT_EQ(Check(0, ".hidden-dir/"), 0) << "hidden by its last non-empty component";

  // A bare drive designator names the directory "C:" in the current directory.
  fs::path previous = fs::current_path();
  fs::current_path(scratch_);
  char drive[4] = "C:";
  EXPECT_EQ(DirectoryExists(1, drive), 1);
  EXPECT_STREQ(drive, "C:\\");
  fs::current_path(previous);
}

// The longest path that the kernel takes is PATH_MAX - 1 bytes: the tool creates a directory
// through one, and one byte more names nothing, so nothing is created. Through the real layer,
// with every path that reaches the kernel checked for its terminator.
TEST_F(DirectoryExistsOnDiskTest, PathLengthBoundary) {
  struct Row {
    size_t length;
    bool created;
  };
  for (Row row : {Row{PATH_MAX - 1, true}, Row{PATH_MAX, false}}) {
    SCOPED_TRACE(row.length);
    // Components of 200 bytes, then a last one (at most 255 bytes) to make up the length.
    fs::path parent = scratch_ / ("length-" + std::to_string(row.length));
    std::string path = parent.string();
    while (row.length - path.size() - 1 > 255) path += "/" + std::string(200, 'x');
    parent = path;
    fs::create_directories(parent);
    path += "/" + std::string(row.length - path.size() - 1, 'y');
    ASSERT_EQ(path.size(), row.length);

    std::vector<char> argument(path.c_str(), path.c_str() + path.size() + 1);
    char name[] = "vestrill";
    char* argv[] = {name, argument.data(), nullptr};
    search_ledger::Reset();
    terminated_paths::Reset();
    EXPECT_EQ(RunVestrill(2, argv), 0);
    EXPECT_EQ(search_ledger::Open(), 0) << "search left open";
    EXPECT_EQ(terminated_paths::Unterminated(), 0) << "a path reached the kernel unterminated";
    std::error_code too_long;  // what a path of PATH_MAX bytes gets
    EXPECT_EQ(fs::is_directory(path, too_long), row.created);
    EXPECT_EQ(fs::is_empty(parent), !row.created);
  }
}
#endif

#ifdef _WIN32
TEST_F(DirectoryExistsOnDiskTest, HiddenByAttribute) {
  std::string path = (scratch_ / "dir").string();
  ASSERT_NE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN), 0);
  DWORD stored = GetFileAttributesA(path.c_str());
  if (stored == INVALID_FILE_ATTRIBUTES || !(stored & FILE_ATTRIBUTE_HIDDEN))
    GTEST_SKIP() << "this file system does not keep the hidden attribute";
  EXPECT_EQ(Check(1, "dir"), 1);
  EXPECT_EQ(Check(0, "dir"), 0);
}

TEST_F(DirectoryExistsOnDiskTest, BareDriveDesignatorBecomesTheRoot) {
  // A search never returns an entry for a drive's root itself, so the check says no and the
  // creation that follows fails harmlessly on the existing root.
  char drive[4] = "C:";
  EXPECT_EQ(DirectoryExists(1, drive), 0);
  EXPECT_STREQ(drive, "C:\\");
}
#endif

}  // namespace

// The whole tool, through the real POSIX layer on the real file system, when one allocation
// fails. Every road still ends with status 0 and no output. A search that cannot get its memory
// counts as finding nothing, so the one creation request follows; a creation that cannot get
// its memory creates nothing. mkdir is recorded on its way to the C library, so a creation
// request shows even where it fails on an existing entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/memory/failing_malloc.h"
#include "tool/entry.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> mkdir_requests;

}  // namespace

extern "C" int __real_mkdir(const char* path, mode_t mode);
extern "C" int __wrap_mkdir(const char* path, mode_t mode) {
  mkdir_requests.push_back(path);
  return __real_mkdir(path, mode);
}

namespace {

struct AllocationCase {
  const char* name;
  const char* existing;  // the directory that exists before the run, below the scratch directory
  int failing;           // which allocation of the run fails, 1 for the first
  std::vector<std::string> requests;  // what mkdir is asked to create
  std::set<std::string> created;
};

// The path is "home\quelt" in every row: a creation that fell back on the unconverted path
// would show as a new "home\quelt" in the scratch directory.
// clang-format off
const AllocationCase kCases[] = {
  // name                        existing       failing  requests        created
  {"EntryCopy",                  "home",        1,       {},             {}},
  {"SearchCopyOnMissing",        "home",        2,       {"home/quelt"}, {"home/quelt"}},
  {"SearchCopyOnExisting",       "home/quelt",  2,       {"home/quelt"}, {}},
  {"SearchHandle",               "home/quelt",  3,       {"home/quelt"}, {}},
  {"CreationCopy",               "home",        3,       {},             {}},
};
// clang-format on

void PrintTo(const AllocationCase& row, std::ostream* out) { *out << row.name; }

std::set<std::string> Entries(const fs::path& root) {
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    found.insert(fs::relative(entry.path(), root).generic_string());
  return found;
}

class AllocationFailureTest : public testing::TestWithParam<AllocationCase> {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    scratch_ =
        fs::temp_directory_path() / ("vestrill-memory-" + std::to_string(std::random_device()()));
    fs::create_directories(scratch_ / GetParam().existing);
    fs::current_path(scratch_);
    mkdir_requests.clear();
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(scratch_);
  }

  fs::path previous_, scratch_;
};

TEST_P(AllocationFailureTest, EndsQuietlyWithTheRequestsThatTheRoadImplies) {
  const AllocationCase& c = GetParam();
  std::set<std::string> expected = Entries(scratch_);
  expected.insert(c.created.begin(), c.created.end());

  char name[] = "vestrill", path[] = "home\\quelt";
  char* argv[] = {name, path, nullptr};
  testing::internal::CaptureStdout();
  failing_malloc::FailNth(c.failing);
  int status = RunVestrill(2, argv);
  bool fired = failing_malloc::Fired();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  ASSERT_TRUE(fired) << "the run made fewer than " << c.failing << " allocations";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(mkdir_requests, c.requests);
  EXPECT_EQ(Entries(scratch_), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, AllocationFailureTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<AllocationCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace

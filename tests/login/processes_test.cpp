// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// The login program's dealings with other processes: work in a child with a deadline, and
// syslog, which must never hold a login up.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "login/bounded_child.h"
#include "login/syslog.h"

namespace {

struct Answer {
  pid_t child;
  int value;
};

void Finishes(const void* context, void* result) {
  *static_cast<Answer*>(result) = {getpid(), *static_cast<const int*>(context) * 2};
}

// Says which process it is in a file (the context names it), then never finishes. (A child
// keeps no descriptor of its parent's, so a pipe would not do.)
void Hangs(const void* context, void* result) {
  pid_t self = getpid();
  int file = open(static_cast<const char*>(context), O_WRONLY | O_TRUNC);
  if (file < 0 || write(file, &self, sizeof self) != sizeof self) _exit(3);
  close(file);
  static_cast<Answer*>(result)->value = 0;
  for (;;) pause();
}

void Dies(const void*, void*) { abort(); }

// qemu-user 7.2 (Debian 12's), which runs the aarch64 build's tests, hangs every child that a
// program forks and every thread it starts, whatever the program, on this machine's kernel;
// these run natively.
#ifdef VESTRILL_EMULATED
#define SKIP_UNDER_EMULATION() GTEST_SKIP() << "children and threads hang under qemu-user"
#else
#define SKIP_UNDER_EMULATION() (void)0
#endif

TEST(BoundedChild, WorkThatFinishesGivesItsResultFromAnotherProcess) {
  SKIP_UNDER_EMULATION();
  int context = 21;
  Answer answer = {};
  EXPECT_EQ(RunBounded(5, Finishes, &context, &answer, sizeof answer), ChildEnd::kFinished);
  EXPECT_EQ(answer.value, 42);
  EXPECT_NE(answer.child, getpid());
  // Reaped: no child is left.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(BoundedChild, WorkThatHangsIsKilledAtTheDeadline) {
  SKIP_UNDER_EMULATION();
  char said[] = "/tmp/vestrill-child.XXXXXX";
  int file = mkstemp(said);
  ASSERT_GE(file, 0);
  Answer answer = {};
  EXPECT_EQ(RunBounded(1, Hangs, said, &answer, sizeof answer), ChildEnd::kTimedOut);
  pid_t child = 0;
  ASSERT_EQ(read(file, &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(file);
  unlink(said);
  // Gone, once the background has reaped it: a signal finds no such process.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; i++) {
    gone = kill(child, 0) != 0 && errno == ESRCH;
    if (!gone) usleep(50000);
  }
  EXPECT_TRUE(gone);
}

TEST(BoundedChild, WorkThatDiesIsAFailure) {
  SKIP_UNDER_EMULATION();
  Answer answer = {};
  EXPECT_EQ(RunBounded(5, Dies, nullptr, &answer, sizeof answer), ChildEnd::kFailed);
}

// A syslog socket in a folder of the test's own.
class SyslogTest : public testing::Test {
 protected:
  void SetUp() override {
    SKIP_UNDER_EMULATION();
    char folder[] = "/tmp/vestrill-syslog.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    path_ = folder_ + "/log";
    listener_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    if (listener_ < 0) return;
    close(listener_);
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  std::string Received() {
    char line[4096];
    ssize_t got = recv(listener_, line, sizeof line, 0);
    return got < 0 ? "" : std::string(line, static_cast<size_t>(got));
  }

  std::string folder_, path_;
  int listener_ = -1;
};

// A Syslog's sender lives as long as the program: so do the tests' own.
Syslog& NewSyslog(const std::string& socket) { return *new Syslog("vestrill-ftp", socket); }

TEST_F(SyslogTest, OneLineAtAuthprivInfoWithTheTag) {
  Syslog& log = NewSyslog(path_);
  log.Log("login alice: accepted, root /srv/ftp/alice");
  std::string line = Received();
  EXPECT_EQ(line.substr(0, 4), "<86>");
  EXPECT_NE(line.find(" vestrill-ftp: login alice: accepted, root /srv/ftp/alice"),
            std::string::npos)
      << line;
}

TEST_F(SyslogTest, ASyslogThatStoppedReadingHoldsNobody) {
  Syslog& log = NewSyslog(path_);
  // The listener never reads again: its queue fills, and a sender that waited would wait for
  // good. Every Log returns all the same, while syslog stays stuck.
  auto logging = std::async(std::launch::async, [&log] {
    for (int i = 0; i < 3000; i++) log.Log("line " + std::to_string(i));
  });
  EXPECT_EQ(logging.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

TEST_F(SyslogTest, ASyslogStartedLaterGetsTheLinesAfterIt) {
  std::string later = folder_ + "/later";
  Syslog log("vestrill-ftp", later);  // LogNow alone starts no sender
  log.LogNow("before syslog");
  int listener = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", later.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  log.LogNow("after syslog");
  char line[512];
  ssize_t got = recv(listener, line, sizeof line, 0);
  ASSERT_GT(got, 0);
  std::string received(line, static_cast<size_t>(got));
  EXPECT_NE(received.find("vestrill-ftp: after syslog"), std::string::npos) << received;
  close(listener);
  unlink(later.c_str());
}

}  // namespace

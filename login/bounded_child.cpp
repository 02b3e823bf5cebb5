// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/bounded_child.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace {

long long NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Reads SIZE bytes by the deadline; false when they did not all come.
bool ReadBy(int from, char* into, size_t size, long long deadline) {
  size_t got = 0;
  while (got < size) {
    long long left = deadline - NowMilliseconds();
    if (left <= 0) return false;
    pollfd ready = {from, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    ssize_t read_now = read(from, into + got, size - got);
    if (read_now < 0 && errno == EINTR) continue;
    if (read_now <= 0) return false;
    got += static_cast<size_t>(read_now);
  }
  return true;
}

}  // namespace

ChildEnd RunBounded(int seconds, void (*work)(const void* context, void* result),
                    const void* context, void* result, size_t size) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return ChildEnd::kFailed;
  long long deadline = NowMilliseconds() + seconds * 1000LL;
  pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return ChildEnd::kFailed;
  }
  if (child == 0) {
    // The parent's other descriptors stay open here, a connection among them, even in a child
    // stuck in a hung volume: pure-ftpd takes an answer at its "end" line, not at the
    // connection's end, so no login waits for them. (close_range would close qemu-user's own.)
    close(ends[0]);
    work(context, result);
    const char* bytes = static_cast<const char*>(result);
    size_t written = 0;
    while (written < size) {
      ssize_t now = write(ends[1], bytes + written, size - written);
      if (now < 0 && errno == EINTR) continue;
      if (now <= 0) _exit(1);
      written += static_cast<size_t>(now);
    }
    _exit(0);
  }
  close(ends[1]);
  bool finished = ReadBy(ends[0], static_cast<char*>(result), size, deadline);
  close(ends[0]);
  if (finished) {
    // It has written all it had to: only its exit is left.
    waitpid(child, nullptr, 0);
    return ChildEnd::kFinished;
  }
  // Not reaped yet, so the pid is still the child's. One stuck in a hung volume dies only when
  // the volume lets it go, so it is reaped elsewhere.
  kill(child, SIGKILL);
  if (waitpid(child, nullptr, WNOHANG) == 0) {
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  }
  return deadline <= NowMilliseconds() ? ChildEnd::kTimedOut : ChildEnd::kFailed;
}

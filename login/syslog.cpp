// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/syslog.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr size_t kMostWaiting = 1000;
constexpr int kPatienceMilliseconds = 1000;
// A priority is the facility times 8 plus the severity: authpriv is 10 and info is 6, so every
// line starts "<86>".
constexpr int kAuthprivInfo = 10 * 8 + 6;

}  // namespace

Syslog::Syslog(std::string tag, std::string socket)
    : tag_(std::move(tag)), socket_(std::move(socket)) {}

std::string Syslog::Line(const std::string& message) const {
  // RFC 3164, as syslog(3) writes it, without the process id, as logger(1) does.
  time_t now = time(nullptr);
  tm local;
  localtime_r(&now, &local);
  char stamp[32];
  // Local time as the month's abbreviation, the day padded with a space, and the time of day, as
  // RFC 3164 has it.
  strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  return "<" + std::to_string(kAuthprivInfo) + ">" + stamp + " " + tag_ + ": " + message;
}

void Syslog::Log(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With the queue full, the line only adds to the count, so a caller never waits for more than
  // the mutex.
  if (queue_.size() >= kMostWaiting) {
    dropped_++;
    return;
  }
  queue_.push_back(Line(message));
  if (!sending_) {
    sending_ = true;
    // The sender thread starts with the first line and never ends. It uses this object, so the
    // Syslog must outlive it.
    std::thread([this] { Send(); }).detach();
  }
  queued_.notify_one();
}

void Syslog::LogNow(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The line is sent on the caller's thread while the mutex is held, ahead of any lines still
  // waiting in the queue.
  Deliver(Line(message));
}

void Syslog::Send() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return !queue_.empty(); });
    std::string line = std::move(queue_.front());
    queue_.pop_front();
    // The count of dropped lines is taken and reset under the lock. Sending happens unlocked, so
    // Log never waits on syslog.
    unsigned long dropped = dropped_;
    dropped_ = 0;
    lock.unlock();
    if (dropped > 0) {
      Deliver(Line(std::to_string(dropped) + " lines were dropped: syslog did not take them"));
    }
    bool delivered = Deliver(line);
    lock.lock();
    // A line that could not be delivered is counted in the next report.
    if (!delivered) dropped_++;
  }
}

// Sends one line: a connection made or made again as needed, and a syslog that stops reading
// given a second.
bool Syslog::Deliver(const std::string& line) {
  for (int attempt = 0; attempt < 2; attempt++) {
    if (connection_ < 0) {
      connection_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_un address = {};
      address.sun_family = AF_UNIX;
      // A path longer than sun_path is cut short, and the last byte stays NUL.
      strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
      if (connection_ >= 0 &&
          connect(connection_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(connection_);
        connection_ = -1;
      }
      if (connection_ < 0) return false;
    }
    for (;;) {
      // MSG_DONTWAIT turns a full socket buffer into a poll instead of a block, and MSG_NOSIGNAL
      // turns a dead peer into an error instead of SIGPIPE.
      if (send(connection_, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
        return true;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN) break;
      pollfd ready = {connection_, POLLOUT, 0};
      // Waits at most a second for room. A timeout or a poll error loses the line but keeps the
      // connection.
      if (poll(&ready, 1, kPatienceMilliseconds) <= 0) return false;
    }
    // Syslog went away, or was started again: one more try on a new connection.
    close(connection_);
    connection_ = -1;
  }
  return false;
}

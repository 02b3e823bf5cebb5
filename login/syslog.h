// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// Lines for syslog (facility authpriv), sent by a thread of their own, so that a syslog that is
// missing or has stopped reading never delays a login: a line that cannot be sent within a
// second, or that finds a thousand others waiting, is dropped, and the next line that gets
// through says how many were.
#ifndef VESTRILL_LOGIN_SYSLOG_H
#define VESTRILL_LOGIN_SYSLOG_H

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

class Syslog {
 public:
  // TAG names the lines ("vestrill-ftp"); SOCKET is syslog's (/dev/log).
  Syslog(std::string tag, std::string socket);
  Syslog(const Syslog&) = delete;
  Syslog& operator=(const Syslog&) = delete;

  // Queues one line, at priority info, and returns at once.
  void Log(const std::string& message);
  // Sends the line at once, waiting up to a second, for a program that is about to exit.
  void LogNow(const std::string& message);

 private:
  void Send();
  bool Deliver(const std::string& line);
  std::string Line(const std::string& message) const;

  const std::string tag_, socket_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::string> queue_;
  bool sending_ = false;
  int connection_ = -1;  // the sender's alone
  unsigned long dropped_ = 0;
};

#endif

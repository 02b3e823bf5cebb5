// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/pure_ftpd.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kernel/disk.h"
#include "login/accounts.h"
#include "login/bounded_child.h"
#include "login/names.h"
#include "login/password.h"
#include "login/request.h"
#include "login/roots.h"

namespace {

// A request must arrive whole within this; pure-ftpd writes it at once.
constexpr int kRequestSeconds = 5;
// Logins in progress at most; one more is refused at once rather than queued.
constexpr int kMostAtOnce = 512;
// The users file at most: a file of 50,000 users is a few MiB.
constexpr off_t kLargestUsersFile = 64 << 20;

// The users file, read again whenever it changes, and checked at every login.
class UsersFile {
 public:
  // The account of NAME, and FOUND, whether the file has it; or a problem that refuses every
  // login (the file cannot be read, or others may read it).
  std::string Find(const Settings& settings, Syslog& log, const std::string& name, Account* account,
                   bool* found) {
    int file = open(settings.users.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (file < 0) return "the users file " + settings.users + " cannot be read: " + strerror(errno);
    struct stat status;
    std::string problem;
    if (fstat(file, &status) != 0) {
      problem = "the users file " + settings.users + " cannot be read: " + strerror(errno);
    } else if (!S_ISREG(status.st_mode) || status.st_size > kLargestUsersFile) {
      problem = "the users file " + settings.users + " must be a file of at most 64 MiB";
    } else if (status.st_uid != 0 || (status.st_mode & 077) != 0) {
      char mode[8];
      snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
      problem = "the users file " + settings.users + " must be root's alone (mode 0600), not uid " +
                std::to_string(status.st_uid) + "'s, mode " + mode;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (problem.empty() && !Same(status)) problem = Read(file, status, settings, log);
    close(file);
    if (!problem.empty()) return problem;
    auto entry = accounts_.by_name.find(name);
    *found = entry != accounts_.by_name.end();
    if (*found) *account = entry->second;
    return "";
  }

 private:
  bool Same(const struct stat& status) const {
    return read_ && status.st_dev == seen_.st_dev && status.st_ino == seen_.st_ino &&
           status.st_size == seen_.st_size && status.st_mtim.tv_sec == seen_.st_mtim.tv_sec &&
           status.st_mtim.tv_nsec == seen_.st_mtim.tv_nsec &&
           status.st_ctim.tv_sec == seen_.st_ctim.tv_sec &&
           status.st_ctim.tv_nsec == seen_.st_ctim.tv_nsec;
  }

  std::string Read(int file, const struct stat& status, const Settings& settings, Syslog& log) {
    std::string text(static_cast<size_t>(status.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
      ssize_t now = pread(file, &text[got], text.size() - got, static_cast<off_t>(got));
      if (now < 0 && errno == EINTR) continue;
      if (now <= 0) break;
      got += static_cast<size_t>(now);
    }
    text.resize(got);
    Accounts accounts = ParseAccounts(text, kUsersFormat);
    Clear(text);
    for (auto& old : accounts_.by_name) Clear(old.second.hash);
    accounts_ = std::move(accounts);
    seen_ = status;
    read_ = true;
    for (const std::string& problem : accounts_.problems) {
      log.Log("the users file " + settings.users + ", " + problem);
    }
    return "";
  }

  std::mutex mutex_;
  Accounts accounts_;
  struct stat seen_ = {};
  bool read_ = false;
};

// Logins checked at once: one more than the processors, so that none is idle while a check
// waits on the kernel, and no more (yescrypt takes 16 MiB each). They are served in the order
// they came: a login waits for those before it, never for luck.
class Slots {
 public:
  Slots() : free_(std::max(2u, std::thread::hardware_concurrency() + 1)) {}
  void Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    unsigned long long ticket = next_++;
    turn_.wait(lock, [this, ticket] { return ticket == serving_ && free_ > 0; });
    serving_++;
    free_--;
    turn_.notify_all();
  }
  void Give() {
    std::lock_guard<std::mutex> lock(mutex_);
    free_++;
    turn_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  unsigned free_;
  unsigned long long next_ = 0, serving_ = 0;
};

UsersFile users_file;
Slots checking_slots;
std::atomic<int> at_once{0};

// The password check and the root, in one child. yescrypt maps 16 MiB for each check, faults it
// in and unmaps it: in a process of one thread that costs a third of what it costs in a server
// whose other threads every unmapping must interrupt, and the deadline bounds the check too.
struct LoginWork {
  const char* password;
  const char* hash;
  RootRequest root;
};
struct LoginResult {
  bool matches;
  RootResult root;
};

void CheckAndMake(const void* context, void* result) {
  const auto& work = *static_cast<const LoginWork*>(context);
  auto& done = *static_cast<LoginResult*>(result);
  done.matches = PasswordMatches(work.password, work.hash);
  if (done.matches) done.root = EnsureRoot(PosixDisk(), work.root);
}

std::string IdProblem(const char* what, uint64_t id, uint32_t least) {
  if (id >= least && id <= 4294967294) return "";
  return std::string(what) + " " + std::to_string(id) + " is outside " + std::to_string(least) +
         " to 4294967294";
}

// The answer and the log's reason for one login of a valid NAME with PASSWORD.
std::string Answer(const std::string& name, std::string& password, const Settings& settings,
                   Syslog& log, std::string* said) {
  Account account;
  bool found = false;
  std::string problem = users_file.Find(settings, log, name, &account, &found);
  if (problem.empty() && !found) problem = "unknown user";
  if (problem.empty())
    problem = account.problem.empty() ? "" : settings.users + ": " + account.problem;
  if (problem.empty()) problem = IdProblem("uid", account.uid, settings.min_uid);
  if (problem.empty()) problem = IdProblem("gid", account.gid, settings.min_gid);
  if (problem.empty()) {
    problem = HashProblem(account.hash);
    if (!problem.empty()) problem = "the users file has " + problem + " for " + name;
  }
  if (!problem.empty()) {
    Clear(password);
    Clear(account.hash);
    *said = "refused, " + problem;
    return Refused();
  }

  auto uid = static_cast<uint32_t>(account.uid), gid = static_cast<uint32_t>(account.gid);
  LoginWork work = {password.c_str(),
                    account.hash.c_str(),
                    {settings.roots.c_str(), name.c_str(), uid, gid, nullptr}};
  LoginResult done = {};
  checking_slots.Take();
  ChildEnd end = RunBounded(settings.timeout, CheckAndMake, &work, &done, sizeof done);
  checking_slots.Give();
  Clear(password);
  Clear(account.hash);
  std::string path = settings.roots + "/" + name;
  if (end == ChildEnd::kTimedOut) {
    *said = "refused, " + path + " took longer than " + std::to_string(settings.timeout) +
            " s to check or make";
    return Refused();
  }
  if (end == ChildEnd::kFailed) {
    *said = "refused, checking " + path + " failed";
    return Refused();
  }
  if (!done.matches) {
    *said = "refused, wrong password";
    return Refused();
  }
  const RootResult& result = done.root;
  const RootRequest& root = work.root;
  switch (result.outcome) {
    case RootOutcome::kExisted:
    case RootOutcome::kMade:
      *said = "accepted, " + Describe(result, root);
      break;
    case RootOutcome::kMissing:
      // pure-ftpd itself then refuses: "421 Home directory not available - aborting".
      *said = "accepted, but " + Describe(result, root);
      break;
    case RootOutcome::kRefused:
      *said = "refused, " + Describe(result, root);
      return Refused();
  }
  return Accepted(uid, gid, path);
}

long long NowMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Reads a request by its deadline: all of it, or what came.
std::string ReadRequest(int connection) {
  std::string bytes;
  char buffer[4096];
  long long deadline = NowMilliseconds() + kRequestSeconds * 1000LL;
  while (!IsWhole(bytes) && bytes.size() <= kLongestRequest) {
    long long left = deadline - NowMilliseconds();
    pollfd ready = {connection, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    ssize_t got = recv(connection, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  explicit_bzero(buffer, sizeof buffer);
  return bytes;
}

void Serve(int connection, const Settings& settings, Syslog& log) {
  std::string bytes = ReadRequest(connection);
  std::string answer = AnswerLogin(bytes, settings, log);
  send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
  close(connection);
}

// The socket that systemd passed (LISTEN_FDS), or -1.
int PassedSocket() {
  const char* pid = getenv("LISTEN_PID");
  const char* fds = getenv("LISTEN_FDS");
  if (pid == nullptr || fds == nullptr || atol(pid) != getpid() || strcmp(fds, "1") != 0) {
    return -1;
  }
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  fcntl(3, F_SETFD, FD_CLOEXEC);
  return 3;
}

int OwnSocket(const std::string& path, std::string* problem) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return *problem = "the socket's path is too long", -1;
  memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A socket left by an earlier run is replaced; anything else there is not.
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) unlink(path.c_str());
  mode_t mask = umask(077);
  bool bound =
      listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  umask(mask);
  if (!bound || listen(listener, SOMAXCONN) != 0) {
    *problem = "cannot listen on " + path + ": " + strerror(errno);
    if (listener >= 0) close(listener);
    return -1;
  }
  return listener;
}

}  // namespace

std::string AnswerLogin(std::string& bytes, const Settings& settings, Syslog& log) {
  Request request;
  std::string problem = ParseRequest(bytes, &request);
  Clear(bytes);
  std::string answer, said;
  if (!problem.empty()) {
    said = "refused, " + problem;
    answer = Refused();
  } else if (!IsValidName(request.account)) {
    said = "refused, invalid name";
    answer = Refused();
  } else {
    answer = Answer(request.account, request.password, settings, log, &said);
  }
  Clear(request.password);
  log.Log("login " + (problem.empty() ? Shown(request.account) : "?") + ": " + said);
  return answer;
}

int ServePureFtpd(const Settings& settings, Syslog& log) {
  std::string problem;
  int listener = PassedSocket();
  if (listener < 0 && !settings.listen.empty()) listener = OwnSocket(settings.listen, &problem);
  if (listener < 0) {
    if (problem.empty()) {
      problem = "no socket to serve: start it by its systemd socket, or give --listen SOCKET";
    }
    log.LogNow(problem);
    fprintf(stderr, "vestrill-login: %s\n", problem.c_str());
    return 1;
  }
  log.Log("serving pure-ftpd: users " + settings.users + ", roots " + settings.roots +
          ", deadline " + std::to_string(settings.timeout) + " s, uids and gids from " +
          std::to_string(settings.min_uid) + " and " + std::to_string(settings.min_gid));
  for (;;) {
    int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // Out of descriptors or memory: wait a moment rather than spin.
      if (errno != EINTR && errno != ECONNABORTED) usleep(10000);
      continue;
    }
    if (at_once.fetch_add(1) >= kMostAtOnce) {
      at_once--;
      log.Log("login ?: refused, more than " + std::to_string(kMostAtOnce) + " logins at once");
      std::string answer = Refused();
      send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(connection);
      continue;
    }
    std::thread([connection, &settings, &log] {
      Serve(connection, settings, log);
      at_once--;
    }).detach();
  }
}

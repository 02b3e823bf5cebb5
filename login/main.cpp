// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// vestrill-login: what FTP and SFTP servers run at a user's login, to check the user and make
// the user's root with vestrill's own code. Its modes:
//   pure-ftpd    pure-ftpd's external authentication server
//   make-root    one user's root, for ProFTPD's mod_exec and provisioning scripts
//   pam-session  a PAM session hook (pam_exec), for OpenSSH and vsftpd
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "login/make_root.h"
#include "login/pam_session.h"
#include "login/pure_ftpd.h"
#include "login/settings.h"
#include "login/syslog.h"

int main(int argc, char** argv) {
  // Whatever the caller's mask, nothing is made for others but what is made on purpose.
  umask(077);
  signal(SIGPIPE, SIG_IGN);
  // A server that runs this may have left SIGCHLD ignored, which would reap its children
  // unasked: the deadline kills a child by its pid, which must still be the child's.
  signal(SIGCHLD, SIG_DFL);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  Settings settings;
  std::string problem = ParseSettings(arguments, &settings);
  if (!problem.empty()) {
    fprintf(stderr, "vestrill-login: %s\n%s", problem.c_str(), kUsage);
    return 2;
  }
  switch (settings.mode) {
    case Mode::kPureFtpd: {
      static Syslog log("vestrill-ftp", "/dev/log");
      return ServePureFtpd(settings, log);
    }
    case Mode::kMakeRoot:
      return MakeRoot(settings);
    case Mode::kPamSession: {
      static Syslog log("vestrill-pam", "/dev/log");
      return PamSession(settings, log);
    }
  }
  return 2;
}

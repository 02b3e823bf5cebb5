// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// The login program's command line: its mode, and the settings of that mode, each checked
// before anything runs.
#ifndef VESTRILL_LOGIN_SETTINGS_H
#define VESTRILL_LOGIN_SETTINGS_H

#include <stdint.h>

#include <string>
#include <vector>

enum class Mode { kPureFtpd, kMakeRoot, kPamSession };

struct Settings {
  Mode mode = Mode::kPureFtpd;
  std::string roots = "/srv/ftp";  // the folder of roots
  int timeout = 10;                // seconds that the folder of roots may take
  uint32_t min_uid = 1000, min_gid = 1000;
  // pure-ftpd
  std::string users = "/etc/ftp/users";
  std::string listen;  // a socket of its own, without systemd's
  // make-root
  std::string passwd;                 // a passwd-format file that gives the ids
  std::string name_from;              // the environment variable that holds the name
  std::vector<std::string> operands;  // NAME [UID GID]
  // pam-session
  std::string group;  // only its members get a root
  std::string inner;  // the user's folder inside a root of root's
};

// Reads ARGUMENTS (without the program's name) into SETTINGS. Says what is wrong, or returns an
// empty string.
std::string ParseSettings(const std::vector<std::string>& arguments, Settings* settings);

extern const char kUsage[];

#endif

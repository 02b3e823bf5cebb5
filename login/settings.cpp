// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "login/settings.h"

#include "login/accounts.h"
#include "login/names.h"
#include "login/roots.h"

// The defaults in parentheses are Settings' initial values.
const char kUsage[] =
    "usage: vestrill-login pure-ftpd [--listen SOCKET] [--users FILE] [COMMON...]\n"
    "       vestrill-login make-root [--inner FOLDER] [COMMON...] NAME UID GID\n"
    "       vestrill-login make-root [--inner FOLDER] [COMMON...] --passwd FILE\n"
    "                                (NAME | --name-from VARIABLE)\n"
    "       vestrill-login pam-session --group GROUP [--inner FOLDER] [COMMON...]\n"
    "COMMON: --roots FOLDER (/srv/ftp)  --timeout SECONDS (10)\n"
    "        --min-uid UID (1000)  --min-gid GID (1000)\n";

namespace {

// Looser than CheckFolderPath: the path only has to be absolute and free of bytes below 0x20 and
// of 0x7f, so "." and ".." components pass.
std::string CheckFile(const std::string& path) {
  if (path.empty() || path[0] != '/') return "it must be an absolute path";
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "it holds a control character";
  }
  return "";
}

// ParseNumber gets the upper bound, and the lower bound is checked here: "--timeout 0" gives "it
// must be a number from 1 to 3600".
std::string Number(const std::string& text, uint64_t least, uint64_t most, uint64_t* value) {
  if (!ParseNumber(text, most, value) || *value < least) {
    return "it must be a number from " + std::to_string(least) + " to " + std::to_string(most);
  }
  return "";
}

}  // namespace

std::string ParseSettings(const std::vector<std::string>& arguments, Settings* settings) {
  // ARGUMENTS come without the program's name, so the first one is the mode.
  if (arguments.empty()) return "no mode";
  const std::string& mode = arguments[0];
  if (mode == "pure-ftpd") {
    settings->mode = Mode::kPureFtpd;
  } else if (mode == "make-root") {
    settings->mode = Mode::kMakeRoot;
  } else if (mode == "pam-session") {
    settings->mode = Mode::kPamSession;
  } else {
    return "unknown mode " + Shown(mode);
  }

  bool options = true;
  for (size_t i = 1; i < arguments.size(); i++) {
    std::string argument = arguments[i];
    // Before "--", only an argument that starts with "--" is an option, so "-x" and "-" are
    // operands. After "--", everything is an operand.
    if (!options || argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      // Operands are appended to whatever SETTINGS already holds, and the counts below include
      // those.
      settings->operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options = false;
      continue;
    }
    // "--roots=/srv" splits at the first '='. "--roots /srv" takes the next argument whatever it
    // is, even one that starts with "--".
    std::string option = argument, value;
    size_t equals = argument.find('=');
    if (equals != std::string::npos) {
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return "no value for " + Shown(option);
    }

    std::string problem;
    uint64_t number = 0;
    // A mode's own options are unknown options in the other modes, while the common ones hold in
    // all three. A repeated option keeps its last value.
    bool is_pure_ftpd = settings->mode == Mode::kPureFtpd;
    bool is_make_root = settings->mode == Mode::kMakeRoot;
    bool is_pam = settings->mode == Mode::kPamSession;
    if (option == "--roots") {
      problem = CheckFolderPath(value);
      // Each value is stored even when refused, but the problem then ends the parse at once.
      settings->roots = value;
    } else if (option == "--timeout") {
      // At least a second: no deadline of 0 that means none.
      problem = Number(value, 1, 3600, &number);
      settings->timeout = static_cast<int>(number);
    } else if (option == "--min-uid" || option == "--min-gid") {
      // The range fits uint32_t, so the cast below is exact, and it excludes both 0 and the
      // all-ones value.
      problem = Number(value, 1, 4294967294, &number);
      (option == "--min-uid" ? settings->min_uid : settings->min_gid) =
          static_cast<uint32_t>(number);
    } else if (option == "--users" && is_pure_ftpd) {
      problem = CheckFile(value);
      settings->users = value;
    } else if (option == "--listen" && is_pure_ftpd) {
      problem = CheckFile(value);
      // Keeps the path within the path field of a Unix socket address.
      if (problem.empty() && value.size() > 100) problem = "it is longer than 100 bytes";
      settings->listen = value;
    } else if (option == "--passwd" && is_make_root) {
      problem = CheckFile(value);
      settings->passwd = value;
    } else if (option == "--name-from" && is_make_root) {
      // An environment entry is NAME=VALUE on its own, so a name cannot hold '=' or a newline.
      if (value.empty() || value.find_first_of("=\n") != std::string::npos) {
        problem = "it must name an environment variable";
      }
      settings->name_from = value;
    } else if (option == "--group" && is_pam) {
      // ':' separates the fields of a group entry.
      if (value.empty() || value.find_first_of(":\n") != std::string::npos) {
        problem = "it must name a group";
      }
      settings->group = value;
    } else if (option == "--inner" && (is_pam || is_make_root)) {
      if (!IsValidName(value)) problem = "it must be a name such as files";
      settings->inner = value;
    } else {
      return "unknown option " + Shown(option) + " for " + mode;
    }
    if (!problem.empty()) return Shown(option) + " " + Shown(value) + ": " + problem;
  }

  size_t operands = settings->operands.size();
  switch (settings->mode) {
    case Mode::kPureFtpd:
      if (operands != 0) return "pure-ftpd takes no operands";
      break;
    case Mode::kMakeRoot:
      if (!settings->passwd.empty()) {
        // "make-root --passwd /etc/passwd alice" has one operand, and with --name-from there are
        // none. Ids cannot be given with --passwd, and without it "alice 50001 50001" are the
        // three operands.
        if (operands != (settings->name_from.empty() ? 1u : 0u)) {
          return "make-root --passwd takes a NAME, or --name-from, and no ids";
        }
      } else if (!settings->name_from.empty() || operands != 3) {
        return "make-root takes NAME UID GID, or --passwd FILE";
      }
      break;
    case Mode::kPamSession:
      if (operands != 0) return "pam-session takes no operands";
      // Without a group, no user of a session could be told apart to get a root.
      if (settings->group.empty()) return "pam-session needs --group";
      break;
  }
  return "";
}

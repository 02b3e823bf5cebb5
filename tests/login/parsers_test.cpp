// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// What the login program reads from outside: names, the users and passwd files, pure-ftpd's
// requests, hashes and settings. A table per parser, a row on each side of each rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "login/accounts.h"
#include "login/names.h"
#include "login/password.h"
#include "login/request.h"
#include "login/settings.h"

namespace {

// Each row is checked on its own. On failure the name is printed through Shown, so a NUL or a
// non-ASCII byte stays visible. The rows mark each edge: 32 characters is taken and 33 is not. A
// leading digit or hyphen, an uppercase letter, a dot, a slash, a space, an embedded NUL and any
// byte above ASCII are each refused.
TEST(Names, OnlyPortableNames) {
  struct Row {
    std::string name;
    // Whether IsValidName must accept the name.
    bool valid;
  };
  // clang-format off
  const Row rows[] = {
      {"alice",                   true},
      {"_svc",                    true},
      {"a",                       true},
      {"a-b_c9",                  true},
      {std::string(32, 'a'),      true},
      {std::string(33, 'a'),      false},
      {"",                        false},
      {"9lives",                  false},
      {"-alice",                  false},
      {"Eve",                     false},
      {"alice.b",                 false},
      {"..",                      false},
      {"a/b",                     false},
      {"jos\xc3\xa9",             false},
      {"al ice",                  false},
      {std::string("al\0ice", 6), false},
      {"\xc4\xb1rene",            false},  // a Turkish dotless i, which tolower may give in tr_TR
  };
  // clang-format on
  for (const Row& row : rows) EXPECT_EQ(IsValidName(row.name), row.valid) << Shown(row.name);
}

// A plain name, even one with an uppercase letter or a slash, is shown as it is. The empty name is
// shown as two quotes. A space, $, ( and ) each get a backslash. A name with a non-ASCII or
// control byte turns into $'...' with octal escapes and an escaped quote. The last row shows a
// 100-byte name cut to its first 64 bytes, with no mark of the cut.
TEST(Names, ShownAsAShellReadsThemBack) {
  // clang-format off
  const std::pair<std::string, std::string> rows[] = {
      {"alice",               "alice"},
      {"Eve",                 "Eve"},
      {"a/b",                 "a/b"},
      {"",                    "''"},
      {"al ice",              "al\\ ice"},
      {"$(id)",               "\\$\\(id\\)"},
      {"jos\xc3\xa9",         "$'jos\\303\\251'"},
      {"it's\n",              "$'it\\'s\\012'"},
      {std::string(100, 'x'), std::string(64, 'x')},
  };
  // clang-format on
  for (const auto& [name, shown] : rows) EXPECT_EQ(Shown(name), shown);
}

// Each tuple gives the text, the largest value allowed and whether ParseNumber takes it. "10" is
// taken at a bound of 10 and "11" is not. A leading zero, a sign, a space and the empty string are
// refused. Twenty nines, which exceed 64 bits, are refused even with UINT64_MAX as the bound.
TEST(Numbers, DigitsOnlyWithinBounds) {
  // clang-format off
  const std::tuple<std::string, uint64_t, bool> rows[] = {
      {"0",                    10,         true},
      {"10",                   10,         true},
      {"11",                   10,         false},
      {"010",                  99,         false},
      {"+1",                   9,          false},
      {"-1",                   9,          false},
      {" 1",                   9,          false},
      {"",                     9,          false},
      {"4294967294",           4294967294, true},
      {"4294967295",           4294967294, false},
      {"99999999999999999999", UINT64_MAX, false},
  };
  // clang-format on
  for (const auto& [text, most, taken] : rows) {
    // The parsed value is not compared here; only whether the text is taken.
    uint64_t value = 0;
    EXPECT_EQ(ParseNumber(text, most, &value), taken) << text;
  }
}

// One row of an accounts table: a name for the trace, the file's text, the name to look up,
// whether it must be found, and the ids expected when the entry is sound.
struct AccountsRow {
  const char* name;
  std::string text;
  std::string lookup;
  bool found;
  // Compared only when problem is empty; CheckRow ignores them for rows with a problem.
  uint64_t uid, gid;
  std::string problem;  // the account's; empty when sound
};

// One row of a file's table: whether the name is found, and then its problem, or its ids and
// hash.
void CheckRow(const AccountsRow& row, const AccountFormat& format) {
  // Labels every failure below with the row, since one test runs all its rows.
  SCOPED_TRACE(row.name);
  Accounts accounts = ParseAccounts(row.text, format);
  auto entry = accounts.by_name.find(row.lookup);
  // Inside this void helper a failed ASSERT returns from CheckRow only, so the calling loop goes
  // on with the next row.
  ASSERT_EQ(entry != accounts.by_name.end(), row.found);
  // An absent name has no entry to inspect further.
  if (!row.found) return;
  EXPECT_EQ(entry->second.problem, row.problem);
  // A sound entry must carry the row's ids and some hash.
  if (row.problem.empty()) {
    EXPECT_EQ(entry->second.uid, row.uid);
    EXPECT_EQ(entry->second.gid, row.gid);
    EXPECT_FALSE(entry->second.hash.empty());
  } else {
    // An entry with a problem stays under its name with its problem text, but holds no hash.
    EXPECT_TRUE(entry->second.hash.empty()) << "a doubtful line's hash must not be taken";
  }
}

// The users format is NAME:UID:GID:HASH. A name that is only a prefix of a line's name is not
// found. A line with a problem still yields an entry, whose text names the line number. A name on
// two lines is reported against both lines, and other names in the same file stay sound. An id of
// 4294967296, past 32 bits, is parsed as it is.
TEST(UsersFile, EachLineAndEachName) {
  // clang-format off
  const AccountsRow rows[] = {
      {"Sound",                        "alice:50001:50002:$y$h\n",                  "alice", true,  50001,      50002, ""},
      {"NoFinalLineFeed",              "bob:1:2:h\nalice:50001:50002:$y$h",         "alice", true,  50001,      50002, ""},
      {"CommentsAndBlanks",            "# users\n\nalice:5:6:h\n",                  "alice", true,  5,          6,     ""},
      {"Unknown",                      "alice:5:6:h\n",                             "bob",   false, 0,          0,     ""},
      {"PrefixIsNotTheName",           "alicex:5:6:h\n",                            "alice", false, 0,          0,     ""},
      {"CarriageReturn",               "alice:5:6:h\r\n",                           "alice", true,  5,          6,     "line 1 is malformed: it ends in a carriage return (a Windows line end)"},
      {"ThreeFields",                  "bob:1:2:h\nalice:5:h\n",                    "alice", true,  5,          0,     "line 2 is malformed: it has 3 fields, not 4 (NAME:UID:GID:HASH)"},
      {"FiveFields",                   "alice:5:6:h:x\n",                           "alice", true,  5,          6,     "line 1 is malformed: it has 5 fields, not 4 (NAME:UID:GID:HASH)"},
      {"UidNotANumber",                "alice:x5:6:h\n",                            "alice", true,  0,          0,     "line 1 is malformed: its uid is not a number"},
      {"GidLeadingZero",               "alice:5:06:h\n",                            "alice", true,  5,          0,     "line 1 is malformed: its gid is not a number"},
      {"EmptyHash",                    "alice:5:6:\n",                              "alice", true,  5,          6,     "line 1 is malformed: its hash is empty"},
      {"Twice",                        "alice:5:6:old\nbob:1:1:h\nalice:5:6:new\n", "alice", true,  5,          6,     "alice is on line 1 and again on line 3"},
      {"TwiceOtherNameSound",          "alice:5:6:h\nalice:5:6:h\nbob:1:1:h\n",     "bob",   true,  1,          1,     ""},
      {"IdsBeyond32BitsAreTheCallers", "alice:4294967296:6:h\n",                    "alice", true,  4294967296, 6,     ""},
  };
  // clang-format on
  for (const AccountsRow& row : rows) CheckRow(row, kUsersFormat);
}

TEST(UsersFile, EveryMalformedLineIsNamed) {
  Accounts accounts =
      ParseAccounts("alice:5:6:h\nEve:7:7:h\nbroken\r\nalice:5:6:h\n", kUsersFormat);
  EXPECT_EQ(accounts.problems, (std::vector<std::string>{
                                   "line 2: the name Eve is not a valid name",
                                   "line 3: it ends in a carriage return (a Windows line end)",
                                   "line 4: alice is already on line 1",
                               }));
}

// The same parser with kPasswdFormat, where the hash is the second of seven fields and the ids the
// third and fourth. The Twice row shows that empty GECOS, home and shell fields are still seven
// fields. The SixFields row's message names the whole expected layout.
TEST(PasswdFile, TheIdsOfAPasswdLine) {
  // clang-format off
  const AccountsRow rows[] = {
      {"Sound",              "alice:$y$h:50001:50002::/srv/ftp-roots/alice:/usr/sbin/nologin\n", "alice", true,  50001, 50002, ""},
      {"Twice",              "alice:h:1:1:::\nalice:h:50001:50001:::\n",                         "alice", true,  1,     1,     "alice is on line 1 and again on line 2"},
      {"SixFields",          "alice:h:1:1::\n",                                                  "alice", true,  1,     1,     "line 1 is malformed: it has 6 fields, not 7 (NAME:HASH:UID:GID:GECOS:HOME:SHELL)"},
      {"PrefixIsNotTheName", "alicia:h:1:1:::\n",                                                "alice", false, 0,     0,     ""},
  };
  // clang-format on
  for (const AccountsRow& row : rows) CheckRow(row, kPasswdFormat);
}

// The three accepted hash forms used below. The Passwords tests expect each one to match kPassword
// exactly, so a hash and the password can only be changed together.
const char kYescrypt[] =
    "$y$j9T$WoIg53wC1hBSU8gUMSW7T/$whgnV1fKnRZZdlzCBpVp9/P9qJowP/5tsC9oNEMsSW0";
const char kSha512[] =
    "$6$saltsaltsaltsalt$UOdXzkpIpYpNuJU8ABgHj2HtVUQ9faiXpnCvqjgZAhy0JV6FTPAUcnpDN9LUzeC2uE7euMwY"
    "xy6FJgjDlzSbO0";
// The rounds= form of SHA-512-crypt, whose rounds count the cost rows below bound.
const char kSha512Rounds[] =
    "$6$rounds=10000$saltsaltsaltsalt$F2C6SIyPPtyTZ/oQHRIWMm7D2M/0CZKufmNb32/MG7nT8jiYsgVmLmQaxe"
    "c6lXLSCdqeiLFkdngUBJiQcnU8i1";
const char kPassword[] = "first login 7Qz";

// A hash is taken when HashProblem returns an empty string. The SHA-512 rows sit on each side of
// the rounds limit: 500000 taken, 500001 refused. A missing or zero-padded rounds value is
// refused. The yescrypt rows differ only in the parameter characters after $y$, and their trailing
// comments give the memory each needs. Every other scheme is refused, and so are the empty string,
// "!" and "*".
TEST(Hashes, OnlyYescryptAndSha512WithinTheirCosts) {
  // clang-format off
  const std::pair<std::string, bool> rows[] = {
      {kYescrypt,                            true},
      {"$y$jBT$salt$hash",                   true},    // 64 MiB: the most
      {"$y$jCT$salt$hash",                   false},   // 128 MiB
      {"$y$j9U$salt$hash",                   true},    // r 33 at N 4096: 16.5 MiB
      {"$y$j9Tx$salt$hash",                  false},  // more parameters than N and r
      {"$y$j9$salt$hash",                    false},
      {"$y$j9~$salt$hash",                   false},
      {kSha512,                              true},
      {kSha512Rounds,                        true},
      {"$6$rounds=500000$salt$hash",         true},
      {"$6$rounds=500001$salt$hash",         false},
      {"$6$rounds=$salt$hash",               false},
      {"$6$rounds=05000$salt$hash",          false},
      {"abmObyAyX85SI",                      false},                       // DES: 8 bytes of a password
      {"$1$abcdefgh$KGVDeexRQi.eHoqlnlZGa1", false},  // MD5
      {"$2b$10$abcdefghijklmnopqrstuu",      false},
      {"$5$salt$hash",                       false},
      {"",                                   false},
      {"!",                                  false},
      {"*",                                  false},
  };
  // clang-format on
  for (const auto& [hash, taken] : rows) {
    // HashProblem is called again only to print its text when the row fails.
    EXPECT_EQ(HashProblem(hash).empty(), taken) << hash << ": " << HashProblem(hash);
  }
  // The exact texts for the three kinds of refusal: an unknown scheme, too much memory and too
  // many rounds.
  EXPECT_EQ(HashProblem("$1$abcdefgh$KGVDeexRQi.eHoqlnlZGa1"),
            "a hash that is neither yescrypt ($y$) nor SHA-512-crypt ($6$)");
  EXPECT_EQ(HashProblem("$y$jCT$salt$hash"),
            "a yescrypt hash that needs more than 64 MiB to check");
  EXPECT_EQ(HashProblem("$6$rounds=500001$salt$hash"),
            "a SHA-512-crypt hash of more than 500000 rounds");
}

TEST(Passwords, TheWholePasswordAndNothingElse) {
  // For each hash, only the exact password matches. A copy short of its last character, one with a
  // trailing space, and the empty password all fail.
  for (const char* hash : {kYescrypt, kSha512, kSha512Rounds}) {
    SCOPED_TRACE(hash);
    EXPECT_TRUE(PasswordMatches(kPassword, hash));
    EXPECT_FALSE(PasswordMatches("first login 7Q", hash));
    EXPECT_FALSE(PasswordMatches("first login 7Qz ", hash));
    EXPECT_FALSE(PasswordMatches("", hash));
  }
  // A setting alone, or a broken hash, matches nothing.
  EXPECT_FALSE(PasswordMatches(kPassword, "$6$saltsaltsaltsalt$"));
  // A hash part that is present but malformed must fail just like a missing one.
  EXPECT_FALSE(PasswordMatches(kPassword, "$6$saltsaltsaltsalt$x"));
}

// Clear must overwrite the string's own bytes, not only empty it. The test keeps a pointer to the
// old buffer and reads it back afterwards.
TEST(Passwords, ClearedInPlace) {
  std::string secret = "first login 7Qz";
  // Taken before Clear so the old bytes can be read after it.
  const char* storage = secret.data();
  Clear(secret);
  EXPECT_TRUE(secret.empty());
  // 15 is the password's length, so each byte it held must now be zero.
  EXPECT_EQ(std::string(storage, 15), std::string(15, '\0'));
}

// pure-ftpd's own requests, as recorded from Debian 12's and 13's, and what must be refused.
const char kRecorded[] =
    "account:alice\npassword:pa ss:w%rd\nlocalhost:127.0.0.1\nlocalport:2100\n"
    "peer:127.0.0.1\nsni_name:\nencrypted:0\nend\n";

// Each row pairs a request with the problem ParseRequest must return; an empty problem means the
// request is taken. Keys may come in any order, and an empty password or an unknown key is
// accepted. The end line must be present, on a line of its own and followed by its line feed. A
// repeated key, a line with no colon or an empty key, a NUL byte, or more than 8192 bytes is each
// refused.
TEST(Requests, PureFtpdsLinesAndNothingElse) {
  // clang-format off
  const std::pair<std::string, std::string> rows[] = {
      {kRecorded,                                                   ""},
      {"account:a\npassword:\nend\n",                               ""},
      {"password:p\naccount:a\nend\n",                              ""},
      {"account:a\npassword:p\nnew_key:x\nend\n",                   ""},
      {"account:a\npassword:p\n",                                   "a request without its end"},
      {"account:a\npassword:p\nend",                                "a request without its end"},
      {"account:a\npassword:p\nxend\n",                             "a request without its end"},
      {"",                                                          "a request without its end"},
      {"end\n",                                                     "a request without an account and a password"},
      {"account:a\nend\n",                                          "a request without an account and a password"},
      {"account:a\naccount:b\npassword:p\nend\n",                   "a request with a key twice"},
      {"account:a\npassword:p\nnocolon\nend\n",                     "a request line without a key"},
      {"account:a\npassword:p\n:x\nend\n",                          "a request line without a key"},
      {std::string("account:a\0b\npassword:p\nend\n", 27),          "a request with a NUL byte"},
      {"account:a\npassword:" + std::string(8200, 'x') + "\nend\n", "a request of more than 8192 bytes"},
  };
  // clang-format on
  for (const auto& [bytes, problem] : rows) {
    // A fresh Request for each row, so no field carries over from the one before.
    Request request;
    // Only the first 60 bytes are printed on failure, since one row is over 8 KB.
    EXPECT_EQ(ParseRequest(bytes, &request), problem) << bytes.substr(0, 60);
  }
  Request request;
  // The recorded request is parsed again to check its fields.
  ASSERT_EQ(ParseRequest(kRecorded, &request), "");
  EXPECT_EQ(request.account, "alice");
  // The password keeps its space, colon and percent sign, so only the first colon on a line
  // separates key from value.
  EXPECT_EQ(request.password, "pa ss:w%rd");
  EXPECT_EQ(request.peer, "127.0.0.1");
}

TEST(Requests, Answers) {
  // The exact answer bytes. An accepted login gives auth_ok:1 with uid, gid and dir lines, a
  // refusal gives auth_ok:-1, and both close with an end line.
  EXPECT_EQ(Accepted(50001, 50002, "/srv/ftp/alice"),
            "auth_ok:1\nuid:50001\ngid:50002\ndir:/srv/ftp/alice\nend\n");
  EXPECT_EQ(Refused(), "auth_ok:-1\nend\n");
}

// One command line, mode word first, and the problem ParseSettings must return.
struct SettingsRow {
  std::vector<std::string> arguments;
  std::string problem;  // empty: taken
};

// Each mode takes only its own options: --passwd is unknown to pure-ftpd and --users is unknown to
// make-root. Values are tried at both ends of their ranges: --timeout from 1 to 3600 and the
// minimum ids from 1 to 4294967294. Both "--timeout 1" and "--timeout=3600" are accepted.
// make-root takes three operands, or --passwd with one name or with --name-from. "--" makes a
// hyphenated name an operand. The --listen message shows "/run/x/" plus 57 bytes, 64 in all.
TEST(Settings, EachCheckedBeforeAnythingRuns) {
  // clang-format off
  const SettingsRow rows[] = {
      {{"pure-ftpd"},                                                       ""},
      {{"pure-ftpd", "--timeout", "1"},                                     ""},
      {{"pure-ftpd", "--timeout=3600"},                                     ""},
      {{"pure-ftpd", "--timeout", "0"},                                     "--timeout 0: it must be a number from 1 to 3600"},
      {{"pure-ftpd", "--timeout", "3601"},                                  "--timeout 3601: it must be a number from 1 to 3600"},
      {{"pure-ftpd", "--timeout", "-1"},                                    "--timeout -1: it must be a number from 1 to 3600"},
      {{"pure-ftpd", "--timeout"},                                          "no value for --timeout"},
      {{"pure-ftpd", "--min-uid", "1"},                                     ""},
      {{"pure-ftpd", "--min-uid", "0"},                                     "--min-uid 0: it must be a number from 1 to 4294967294"},
      {{"pure-ftpd", "--min-gid", "4294967295"},                            "--min-gid 4294967295: it must be a number from 1 to 4294967294"},
      {{"pure-ftpd", "--roots", "/srv/ftp"},                                ""},
      {{"pure-ftpd", "--roots", "srv/ftp"},                                 "--roots srv/ftp: it must be an absolute path"},
      {{"pure-ftpd", "--roots", "/srv/ftp/"},                               "--roots /srv/ftp/: it must not have empty, . or .. components, nor end with /"},
      {{"pure-ftpd", "--users", "users"},                                   "--users users: it must be an absolute path"},
      {{"pure-ftpd", "--listen", "/run/x/" + std::string(100, 's')},        "--listen /run/x/" + std::string(57, 's') + ": it is longer than 100 bytes"},
      {{"pure-ftpd", "--passwd", "/etc/p"},                                 "unknown option --passwd for pure-ftpd"},
      {{"pure-ftpd", "alice"},                                              "pure-ftpd takes no operands"},
      {{"pure-ftpd", "--verbose", "x"},                                     "unknown option --verbose for pure-ftpd"},
      {{"make-root", "alice", "50001", "50001"},                            ""},
      {{"make-root", "alice", "50001"},                                     "make-root takes NAME UID GID, or --passwd FILE"},
      {{"make-root", "--passwd", "/etc/p", "alice"},                        ""},
      {{"make-root", "--passwd", "/etc/p", "--name-from", "VESTRILL_USER"}, ""},
      {{"make-root", "--passwd", "/etc/p", "alice", "--name-from", "U"},    "make-root --passwd takes a NAME, or --name-from, and no ids"},
      {{"make-root", "--passwd", "/etc/p", "alice", "1", "1"},              "make-root --passwd takes a NAME, or --name-from, and no ids"},
      {{"make-root", "--name-from", "U", "alice", "1", "1"},                "make-root takes NAME UID GID, or --passwd FILE"},
      {{"make-root", "--", "--alice", "1", "1"},                            ""},
      {{"make-root", "--users", "/etc/u", "a", "1", "1"},                   "unknown option --users for make-root"},
      {{"make-root", "--inner", "files", "a", "1", "1"},                    ""},
      {{"pam-session", "--group", "sftponly"},                              ""},
      {{"pam-session", "--group", "sftponly", "--inner", "files"},          ""},
      {{"pam-session", "--group", "sftponly", "--inner", "../x"},           "--inner ../x: it must be a name such as files"},
      {{"pam-session"},                                                     "pam-session needs --group"},
      {{"pam-session", "--group", "a:b"},                                   "--group a:b: it must name a group"},
      {{},                                                                  "no mode"},
      {{"serve"},                                                           "unknown mode serve"},
  };
  // clang-format on
  for (const SettingsRow& row : rows) {
    // A fresh Settings for each row, so nothing set by an earlier row is seen.
    Settings settings;
    // On failure the mode word is printed, or nothing when there are no arguments at all.
    EXPECT_EQ(ParseSettings(row.arguments, &settings), row.problem)
        << (row.arguments.empty() ? "" : row.arguments[0]);
  }
}

// With no options, pure-ftpd mode leaves every setting at its default, and these are the values
// expected.
TEST(Settings, DefaultsAreDebians) {
  Settings settings;
  ASSERT_EQ(ParseSettings({"pure-ftpd"}, &settings), "");
  EXPECT_EQ(settings.users, "/etc/ftp/users");
  EXPECT_EQ(settings.roots, "/srv/ftp");
  EXPECT_EQ(settings.timeout, 10);
  EXPECT_EQ(settings.min_uid, 1000u);
  EXPECT_EQ(settings.min_gid, 1000u);
}

}  // namespace

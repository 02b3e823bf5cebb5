#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# vestrill-login pam-session as pam_exec runs it, with PAM's variables in its environment, for
# accounts of a user database of the test's own (an /etc/passwd and /etc/group bound over the
# system's in a mount namespace of the test's own, tests/isolate): a row per rule, each with its
# exit status (non-zero: no session) and what it left in the folder of roots.
# - only the session's opening does anything; only members of the group are looked at, and an
#   account outside it is left alone whatever its name; a name is looked up as a name, never as
#   a uid;
# - a member's name, uid and gid must pass their rules; a member's root is made, in one or two
#   levels, and found again;
# - a check that cannot end is cut off at the deadline.
#
#   pam_session.sh LOGIN_PROGRAM
#
# It binds a user database and chowns, so it needs root: otherwise tests/isolate skips it, with
# exit status 77.
set -u
here=$(dirname "$(readlink -f "$0")")
[[ ${VESTRILL_ISOLATED:-} == 1 ]] || exec "$here/../isolate" "$0" "$@"
program=$(readlink -f "$1")
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"

scratch=/mnt/vestrill-pam
mount -t tmpfs -o mode=0755 tmpfs /mnt || exit 2
trap 'exec 2>/dev/null; [[ $$ -eq 1 ]] && kill -KILL -1; umount -l /etc/passwd /etc/group /mnt' EXIT
mkdir -m 0755 "$scratch" "$scratch/roots" "$scratch/jail"
cd "$scratch" || exit 2

# The accounts: members of sftponly, some whose name or ids a rule refuses, and others.
cat >passwd <<'EOF'
root:x:0:0:root:/root:/bin/sh
alice:x:50001:50001::/home/alice:/usr/sbin/nologin
bob:x:50002:50002::/home/bob:/usr/sbin/nologin
Eve:x:50003:50003::/home/Eve:/usr/sbin/nologin
low:x:999:50004::/home/low:/usr/sbin/nologin
lowgroup:x:50005:999::/home/lowgroup:/usr/sbin/nologin
ops.admin:x:50006:50006::/home/ops:/bin/sh
dave:x:1234:1234::/home/dave:/usr/sbin/nologin
primary:x:50008:50100::/home/primary:/usr/sbin/nologin
EOF
cat >group <<'EOF'
root:x:0:
sftponly:x:50100:alice,bob,Eve,low,lowgroup,dave
EOF
mount --bind passwd /etc/passwd && mount --bind group /etc/group || exit 2

# session TYPE USER [OPTION...]: the hook's exit status and what the folder of roots then holds.
session() {
  local type=$1 user=$2
  shift 2
  env -i PAM_TYPE="$type" PAM_USER="$user" PAM_SERVICE=sshd PAM_RHOST=127.0.0.1 \
    "$program" pam-session --group sftponly --roots "$scratch/roots" --timeout 2 "$@"
  echo "$? $(find roots -mindepth 1 -maxdepth 1 -printf '%f ' | tr ' ' '\n' | sort | xargs)"
}
while IFS='|' read -r what type user expected; do
  [[ -z $what || $what == '#'* ]] && continue
  what=${what%"${what##*[! ]}"} type=${type// /} user=${user// /} expected=${expected# }
  expect "$what: $expected" test "$(session "$type" "$user")" = "$expected"
done <<'EOF_ROWS'
# what                                   | type          | user      | status, then the roots
a member's first session                 | open_session  | alice     | 0 alice
... and the next                         | open_session  | alice     | 0 alice
the session's closing does nothing       | close_session | bob       | 0 alice
another step of PAM does nothing         | auth          | bob       | 0 alice
a member by the primary group            | open_session  | primary   | 0 alice primary
an account outside the group, any name   | open_session  | ops.admin | 0 alice primary
an unknown user                          | open_session  | mallory   | 0 alice primary
a name of digits is no uid               | open_session  | 1234      | 0 alice primary
a member whose name the rule refuses     | open_session  | Eve       | 1 alice primary
a member whose uid is below the minimum  | open_session  | low       | 1 alice primary
a member whose gid is below the minimum  | open_session  | lowgroup  | 1 alice primary
EOF_ROWS
expect "alice's root is hers, mode 0700" \
  test "$(stat -c '%a %u:%g' roots/alice)" = "700 50001:50001"
expect "a member at a minimum of 999: made" \
  test "$(session open_session low --min-uid 999 | cut -d' ' -f1)" = 0
expect "... hers" test "$(stat -c '%u' roots/low)" = 999

# Two levels: a chroot of root's, holding the user's folder.
env -i PAM_TYPE=open_session PAM_USER=bob "$program" pam-session --group sftponly \
  --roots "$scratch/jail" --inner files
status=$?
expect "a member's chroot with --inner: status $status" test "$status" = 0
expect "... root's, mode 0755" test "$(stat -c '%a %u:%g' jail/bob)" = "755 0:0"
expect "... holding files, bob's, mode 0700" \
  test "$(stat -c '%a %u:%g' jail/bob/files)" = "700 50002:50002"

# A check that cannot end: someone else holds the folder of roots' lock past the deadline.
flock roots sleep 30 &
holder=$!
sleep 0.2
expect "a check that cannot end: no session" test "$(session open_session dave | cut -d' ' -f1)" = 1
expect "... and nothing made for dave" test ! -e roots/dave
pkill -P "$holder"
kill "$holder" 2>/dev/null

[[ $failed -eq 0 ]] && echo "pam-session: every row as expected"
[[ $failed -eq 0 ]]

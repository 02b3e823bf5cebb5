#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# vsftpd's users' roots made by its PAM session, as an administrator sets it up from the guide
# on Debian 13, under real systemd: run by scripts/in-root --boot, in a fresh Debian 13 root
# booted with systemd as PID 1, Debian's vsftpd and the release's .deb are installed and
# configured by the commands of the guide's section for vsftpd. Then curl logs in on loopback:
# - alice's first login makes her root, root's, mode 0755, holding files, hers, mode 0700; an
#   upload into files works, one into the top is refused; her second changes nothing, and so do
#   twenty more in a row, none of which hangs;
# - a wrong password, an unknown user, an account outside the group, and a member whose shell
#   is not in /etc/shells are refused, and make nothing;
# - a check that never ends (the folder of roots locked by someone else) is cut off at the
#   deadline, and the login refused; nothing is made;
# - the journal has a whole line for each that reached the hook.
#
#   vsftpd.sh DEB
set -u
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"
# shellcheck source=tests/deployed/guide.sh
source "$here/guide.sh"
# shellcheck disable=SC2317 # called through expect
logged() { journal_says vestrill-pam "$1"; }
# An upload, like ftp's in guide.sh, to PATH in the root: the reply to storing it (226 or 553).
store() {
  echo "uploaded by $1" >"$work/$1.upload"
  "$here/../ftp/login" "ftp://127.0.0.1/$3" "$1" "$2" "$work/$1.log" -T "$work/$1.upload" \
    >/dev/null
  sed -n 's/^< \(226\|553\|550\) .*/\1/p' "$work/$1.log" | tail -n 1
}

case ${VESTRILL_BOOT:-} in
prepare)
  guide_prepare 'vsftpd on Debian 13 (tested)' "$1"
  exit
  ;;
1)
  cd "$work" || exit 2
  guide_run 1 2

  expect "alice's first login" test "$(ftp alice "$password" list)" = 230
  expect "her root is root's, mode 0755" test "$(mode_owner /srv/vsftpd/alice)" = "755 0:0"
  expect "its files are hers alone, mode 0700" \
    test "$(mode_owner /srv/vsftpd/alice/files)" = "700 $(ids alice)"
  expect "an upload into files: stored" test "$(store alice "$password" files/upload)" = 226
  expect "... hers" test "$(stat -c %u /srv/vsftpd/alice/files/upload 2>&1)" = "$(id -u alice)"
  expect "an upload into the top: refused" test "$(store alice "$password" upload)" = 553
  state /srv/vsftpd/alice/files >files.state
  for login in {1..20}; do
    [[ $(ftp alice "$password" list) == 230 ]] || fail "alice's login $login of twenty"
  done
  expect "twenty logins left her files as they were" \
    test "$(state /srv/vsftpd/alice/files)" = "$(cat files.state)"

  add_user 2 dave 0 'dave types 4'
  useradd --create-home --shell /bin/sh ops
  printf 'ops:%s\n' 'ops types 5' | chpasswd
  useradd --create-home --groups ftponly --shell /usr/sbin/nologin erin
  printf 'erin:%s\n' 'erin types 6' | chpasswd
  refusals=()
  for login in "dave not-daves" "mallory any" "ops ops types 5" "erin erin types 6"; do
    ftp "${login%% *}" "${login#* }" list >"${login%% *}.reply" &
    refusals+=($!)
  done
  wait "${refusals[@]}"
  for user in dave mallory ops erin; do
    expect "$user: refused (530)" test "$(cat "$user.reply")" = 530
    expect "$user: no root" test ! -e "/srv/vsftpd/$user"
  done

  # A check that never ends: someone else holds the folder of roots' lock.
  add_user 2 frank 0 'frank types 7'
  while_locked /srv/vsftpd frank 230 ftp frank 'frank types 7' list
  expect "once the lock is free, frank logs in" test "$(ftp frank 'frank types 7' list)" = 230

  uid=$(id -u alice) gid=$(id -g alice)
  while IFS= read -r line; do
    expect "logged: $line" logged "$line"
  done <<EOF
session alice (vsftpd): accepted, root /srv/vsftpd/alice made, its files for uid $uid, gid $gid
session alice (vsftpd): accepted, root /srv/vsftpd/alice
session frank (vsftpd): refused, /srv/vsftpd/frank took longer than 10 s to check or make
EOF
  if [[ $failed -ne 0 ]]; then
    journalctl -u vsftpd -t vestrill-pam -n 40 --no-pager
  fi
  finish "deployed vsftpd: as the guide says"
  ;;
*)
  echo "run it with scripts/in-root --boot trixie $0 DEB" >&2
  exit 2
  ;;
esac

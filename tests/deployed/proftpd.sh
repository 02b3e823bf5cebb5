#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# ProFTPD as an administrator sets it up from the guide, under real systemd: run by
# scripts/in-root --boot, in a fresh Debian root booted with systemd as PID 1, Debian's
# proftpd-core and the release's .deb are installed and configured by the commands of the
# guide's section for ProFTPD, taken from the guide itself, in order. Then curl logs in on
# loopback:
# - alice's first login makes her root, hers alone, mode 0700, and she can upload into it; her
#   second leaves it as it was; she cannot leave it;
# - a wrong password, an unknown name, a system account with its shell password, a name that
#   make-root refuses (Eve) and a uid below the minimum are refused, and make nothing; make-root
#   never ran for the system account, nor for the names ProFTPD refused itself;
# - make-root's lines are in ProFTPD's exec log, and ProFTPD's notice about the root at a first
#   login is the one that the guide describes;
# - after a reboot, alice logs in as before.
#
#   proftpd.sh DEB
set -u
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"
# shellcheck source=tests/deployed/guide.sh
source "$here/guide.sh"
roots=/srv/ftp-roots
exec_log=/var/log/proftpd/exec.log

case ${VESTRILL_BOOT:-} in
prepare)
  guide_prepare 'ProFTPD on Debian (tested)' "$1"
  exit
  ;;
1)
  guide_configure
  cd "$work" || exit 2
  alice_logs_in $roots 50001:50001
  expect "alice cannot leave her root" test "$(ftp alice "$password" %2Fetc/passwd)" = 550
  expect "make-root said what it made, in ProFTPD's exec log" \
    grep -q "root $roots/alice made for uid 50001, gid 50001" "$exec_log"
  expect "ProFTPD's notice at the first login is the guide's" \
    grep -qF "notice: unable to use DefaultRoot '$roots/alice/' [resolved to '$roots/alice/']: No such file or directory" \
    /var/log/proftpd/proftpd.log

  # Users that the guide's recipe adds: bob, whose password is not typed right; Eve, whose name
  # make-root refuses; lowuid, below the minimum; and a system account.
  add_user 3 bob 50009 "bob's password"
  add_user 3 Eve 50010 "Eve's password"
  add_user 3 lowuid 500 'low uid 5'
  useradd -m -s /bin/bash operator2 && echo 'operator2:shell password 4' | chpasswd
  refusals=()
  for login in "bob not-bobs" "mallory any" "operator2 shell password 4" "Eve Eve's password" \
               "lowuid low uid 5"; do
    ftp "${login%% *}" "${login#* }" list >"${login%% *}.reply" &
    refusals+=($!)
  done
  wait "${refusals[@]}"
  for user in bob mallory operator2 Eve lowuid; do
    expect "$user: refused (530)" test "$(cat "$user.reply")" = 530
    expect "$user: no root" test ! -e "$roots/$user"
  done
  expect "make-root refused Eve's name" grep -qF 'refused: invalid name Eve' "$exec_log"
  expect "make-root refused lowuid's uid" grep -qF 'refused: uid 500 is outside 1000 to 4294967294' "$exec_log"
  for user in bob mallory operator2; do
    expect "make-root never ran for $user" eval "! grep -q '$user' '$exec_log'"
  done
  if [[ $failed -ne 0 ]]; then
    tail -n 20 /var/log/proftpd/proftpd.log "$exec_log"
  fi
  reboot_now
  ;;
2)
  cd "$work" || exit 2
  expect "after the reboot, ProFTPD runs" test "$(systemctl is-active proftpd)" = active
  expect "after the reboot, alice logs in" test "$(ftp alice "$password" list)" = 230
  expect "her root is as it was" test "$(state $roots/alice)" = "$(cat alice.state)"
  finish "deployed ProFTPD: as the guide says"
  ;;
*)
  echo "run it with scripts/in-root --boot SUITE $0 DEB" >&2
  exit 2
  ;;
esac

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# ProFTPD as an administrator sets it up from the guide: in a fresh Debian root (run it with
# scripts/in-root), Debian's proftpd-core and the release's .deb are installed and configured
# by the commands of the guide's section for ProFTPD, taken from the guide itself, in order, and
# ProFTPD is started by its own unit (tests/deployed/systemctl stands in for systemd). Then, in
# namespaces of the test's own (tests/isolate: loopback only), curl logs in:
# - alice's first login makes her root, hers alone, mode 0700, and she can upload into it; her
#   second leaves it as it was;
# - a wrong password, an unknown name and a system account with its shell password are refused,
#   and make nothing;
# - a name that the users file holds but make-root refuses (Eve) gets no root, and no login;
# - a vestrill that hangs, and ignores SIGTERM, is cut off: the login is refused within
#   ExecTimeout, nothing is made, and nothing of it runs on.
#
#   proftpd.sh DEB
set -u
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"
# shellcheck source=tests/deployed/guide.sh
source "$here/guide.sh"

if [[ ${VESTRILL_ISOLATED:-} != 1 ]]; then
  guide_install 'ProFTPD on Debian (tested)' "$1"
  # ProFTPD's packaged configuration needs the host's name to resolve, as on any real host; a
  # root made for a test has only localhost.
  grep -q " $(hostname)\$" /etc/hosts || echo "127.0.1.1 $(hostname)" >>/etc/hosts
  "$here/../isolate" "$0" "$work" || failed=1
  [[ $failed -eq 0 ]] && echo "deployed ProFTPD: as the guide says"
  exit "$failed"
fi

guide_configure "$1"
roots=/srv/ftp-roots

alice_logs_in $roots 50001:50001

# Users that the guide's recipe adds: bob, whose password is not typed right, and Eve, whose
# name make-root refuses; and a system account.
add_user 3 bob 50009 "bob's password"
add_user 3 Eve 50009 "Eve's password"
useradd -m -s /bin/bash operator2 && echo 'operator2:shell password 4' | chpasswd
refusals=()
for login in "bob not-bobs" "mallory any" "operator2 shell password 4" "Eve Eve's password"; do
  ftp "${login%% *}" "${login#* }" list >"${login%% *}.reply" &
  refusals+=($!)
done
wait "${refusals[@]}"
for user in bob mallory operator2 Eve; do
  expect "$user: refused (530)" test "$(cat "$user.reply")" = 530
  expect "$user: no root" test ! -e "$roots/$user"
done

# A vestrill that hangs and ignores SIGTERM: make-root cuts it off, the login waits no longer
# than ExecTimeout and is refused, and nothing of it runs on.
cp /usr/bin/vestrill "$work/vestrill"
printf '#!/bin/sh\ntrap "" TERM\nexec sleep 600\n' >/usr/bin/vestrill
add_user 3 dave 50010 'dave types'
started=$SECONDS
reply=$(ftp dave 'dave types' list)
expect "a hung vestrill: refused, after $((SECONDS - started)) s" test "$reply" = 530
expect "no root for dave" test ! -e $roots/dave
expect "nothing of the hung vestrill runs on" test -z "$(pgrep -f 'sleep 600')"
cp "$work/vestrill" /usr/bin/vestrill
expect "make-root said why, in ProFTPD's exec log" \
  grep -q "$roots/dave took longer than 8 s to check or make" /var/log/proftpd/exec.log

if [[ $failed -ne 0 ]]; then
  echo "--- ProFTPD's logs, and what the service printed:"
  tail -n 20 /var/log/proftpd/proftpd.log /var/log/proftpd/exec.log /run/systemctl-stand-in/*.log
fi
exit "$failed"

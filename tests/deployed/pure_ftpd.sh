#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# An FTP host as an administrator sets one up, from the guide: in a fresh Debian root (run it
# with scripts/in-root), Debian's own pure-ftpd and the release's .deb are installed and
# configured by the commands of the guide's section for pure-ftpd, taken from the guide itself,
# in order, with alice's password typed where mkpasswd asks for it. Then, in namespaces of the
# test's own (tests/isolate: loopback only, a syslog listener on /dev/log), curl logs in:
# - pure-ftpd runs with exactly one authentication method, the handler's, and chroots;
# - alice's first login makes her root, hers alone, mode 0700, and she can upload into it; her
#   second leaves it as it was;
# - a system account with a shell password and an unknown user are refused;
# - with the folder of roots missing, the login gets 421 and nothing is created;
# - syslog has a line for each of these.
# Last, `apt-get purge vestrill` leaves nothing of the package behind.
#
# systemd does not run in a root: tests/deployed/systemctl stands in for it, starting
# pure-authd's unit as the unit says (its sandbox too, as far as util-linux can make one), and
# Debian's init script for pure-ftpd.
#
#   pure_ftpd.sh DEB
set -u
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"
# shellcheck source=tests/deployed/guide.sh
source "$here/guide.sh"

if [[ ${VESTRILL_ISOLATED:-} != 1 ]]; then
  guide_install 'pure-ftpd on Debian (tested)' "$1"
  files=$(dpkg -L vestrill)
  "$here/../isolate" "$0" "$work" || failed=1

  # Removed as a package is: nothing of it stays behind.
  apt-get purge -qq vestrill >/dev/null || fail "apt-get purge vestrill"
  expect "after apt-get purge, dpkg knows no vestrill" test -z "$(dpkg-query -W -f='${Status}' vestrill 2>/dev/null)"
  left=$(while read -r path; do
           [[ -e $path && ! -d $path ]] && echo "$path"
         done <<<"$files")
  expect "after apt-get purge, none of its files is left${left:+: $left}" test -z "$left"
  expect "after apt-get purge, /usr/share/doc/vestrill is gone" test ! -e /usr/share/doc/vestrill
  [[ $failed -eq 0 ]] && echo "deployed pure-ftpd: as the guide says"
  exit "$failed"
fi

# In the namespaces: the guide's other commands, then the logins.
guide_configure "$1"

# pure-ftpd as the wrapper started it ("Running: ..." in the init script's output): one
# method, the handler's; every user chrooted; Debian's MinUID.
started=$(sed -n 's/^.*Running: //p' /run/systemctl-stand-in/pure-ftpd.service.log | tail -n 1)
expect "the wrapper printed one method, the handler's" \
  test "$(grep -- '-l' guide/4.sh.out)" = "-l extauth:/run/vestrill-pure-authd/socket"
methods=$(grep -o -- ' -l [^ ]*' <<<" $started")
expect "pure-ftpd runs with one method, extauth ($started)" \
  test "$methods" = " -l extauth:/run/vestrill-pure-authd/socket"
expect "pure-ftpd chroots every user (-A)" grep -q -- ' -A\b' <<<" $started"
expect "pure-ftpd refuses uids below 1000 (-u 1000)" grep -q -- ' -u 1000\b' <<<" $started"

# A system account with a shell password.
useradd -m -s /bin/bash operator2 && echo 'operator2:shell password 4' | chpasswd

uid=$(awk -F: '$1 == "alice" { print $2 ":" $3 }' /etc/ftp/users)
alice_logs_in /srv/ftp "$uid"

ftp operator2 'shell password 4' list >operator2.reply &
refusals=($!)
ftp mallory 'any password' list >mallory.reply &
refusals+=($!)
wait "${refusals[@]}"
expect "a system account with its shell password: refused" test "$(cat operator2.reply)" = 530
expect "an unknown user: refused" test "$(cat mallory.reply)" = 530
expect "no root for either" test ! -e /srv/ftp/operator2 -a ! -e /srv/ftp/mallory

# The folder of roots missing: bob, added as the guide adds a user, gets 421, and nothing is made.
add_user 5 bob 50002 'bob types this 2'
mv /srv/ftp /srv/ftp.away
expect "the folder of roots missing: 421" test "$(ftp bob 'bob types this 2' list)" = 421
expect "nothing made in its place" test ! -e /srv/ftp
mv /srv/ftp.away /srv/ftp

while IFS= read -r line; do
  expect "logged: $line" logged "$line"
done <<EOF
login alice: accepted, root /srv/ftp/alice made for uid 50001, gid 50001
login alice: accepted, root /srv/ftp/alice
login operator2: refused, unknown user
login mallory: refused, unknown user
login bob: accepted, but root /srv/ftp/bob is missing after vestrill ran
EOF
if [[ $failed -ne 0 ]]; then
  echo "--- what the handler logged, and what the services printed:"
  grep -a vestrill-ftp syslog
  tail -n 20 /run/systemctl-stand-in/*.log
fi
exit "$failed"

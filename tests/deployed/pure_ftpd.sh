#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# An FTP host as an administrator sets one up, from the guide, under real systemd: run by
# scripts/in-root --boot, in a fresh Debian root booted with systemd as PID 1, Debian's own
# pure-ftpd and the release's .deb are installed and configured by the commands of the guide's
# section for pure-ftpd, taken from the guide itself, in order, with alice's password typed
# where asked. Then curl logs in on loopback:
# - pure-ftpd runs with exactly one authentication method, vestrill-login's, and chroots: a
#   path outside the root is not there for alice;
# - alice's first login makes her root, hers alone, mode 0700, and she can upload into it; her
#   second leaves it as it was; a system account with a shell password, an unknown user and a
#   uid below the minimum are refused and get no root; the journal has a whole line for each,
#   and no password;
# - the service runs as its unit says, seen from inside it (its mount namespace, /proc): it can
#   write the folder of roots and nothing else, has CAP_CHOWN alone, no new privileges, a
#   seccomp filter and no network but loopback;
# - after `systemctl restart pure-ftpd`, after `kill -9` of the service (systemd starts it
#   again), with the folder of roots missing when the service starts (421, nothing made), with
#   the socket stopped (refused, no other method asked), and after a reboot, logins behave as
#   the guide says;
# - last, `apt-get purge vestrill` stops the units and leaves nothing of the package behind.
#
#   pure_ftpd.sh DEB
set -u
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"
# shellcheck source=tests/deployed/guide.sh
source "$here/guide.sh"

service=vestrill-pure-ftpd.service socket=vestrill-pure-ftpd.socket
main_pid() { systemctl show -p MainPID --value "$service"; }
# Whether a root process in the service's mount namespace can make a file at PATH.
# shellcheck disable=SC2317 # called through expect, which shellcheck 0.9 does not follow
writable() { nsenter -t "$(main_pid)" -m sh -c "touch '$1/.probe' && rm '$1/.probe'" 2>/dev/null; }
status_of() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$(main_pid)/status"; }
# shellcheck disable=SC2317 # called through expect
logged() { journal_says vestrill-ftp "$1"; }

case ${VESTRILL_BOOT:-} in
prepare)
  guide_prepare 'pure-ftpd on Debian (tested)' "$1"
  exit
  ;;
1)
  cd "$work" || exit 2
  guide_run 1
  expect "installing the package enables and starts nothing" \
    test "$(systemctl is-enabled "$socket" "$service" | xargs) $(systemctl is-active "$socket" "$service" | xargs)" = \
    "disabled indirect inactive inactive"
  guide_run 2 3 4

  expect "the wrapper printed one method, vestrill-login's" \
    test "$(grep -- '-l' guide/3.sh.out)" = "-l extauth:/run/vestrill/pure-ftpd.sock"
  # pure-ftpd as the wrapper started it ("Running: ..." in the journal).
  started=$(journalctl -u pure-ftpd -o cat --no-pager | sed -n 's/^Running: //p' | tail -n 1)
  expect "pure-ftpd runs with one method, extauth ($started)" \
    test "$(grep -o -- ' -l [^ ]*' <<<" $started")" = " -l extauth:/run/vestrill/pure-ftpd.sock"
  expect "pure-ftpd chroots every user (-A)" grep -q -- ' -A\b' <<<" $started"
  expect "pure-ftpd refuses uids below 1000 (-u 1000)" grep -q -- ' -u 1000\b' <<<" $started"
  expect "the socket is enabled, the service is not" \
    test "$(systemctl is-enabled "$socket") $(systemctl is-enabled "$service")" = "enabled indirect"

  useradd -m -s /bin/bash operator2 && echo 'operator2:shell password 4' | chpasswd
  uid=$(awk -F: '$1 == "alice" { print $2 ":" $3 }' /etc/ftp/users)
  alice_logs_in /srv/ftp "$uid"
  expect "alice cannot leave her root" test "$(ftp alice "$password" %2Fetc/passwd)" = 550
  add_user 4 lowuid 500 'low uid 5'
  ftp operator2 'shell password 4' list >operator2.reply &
  refusals=($!)
  ftp mallory 'any password' list >mallory.reply &
  refusals+=($!)
  ftp lowuid 'low uid 5' list >lowuid.reply &
  refusals+=($!)
  wait "${refusals[@]}"
  for user in operator2 mallory lowuid; do
    expect "$user: refused" test "$(cat "$user.reply")" = 530
    expect "$user: no root" test ! -e "/srv/ftp/$user"
  done

  # The sandbox, from inside the running service.
  expect "the service runs" test "$(main_pid)" -gt 0
  expect "it can write the folder of roots" writable /srv/ftp
  for path in /run /run/vestrill /dev/shm /etc /usr /var /home /root /; do
    expect "it cannot write $path" eval "! writable $path"
  done
  expect "its capabilities: CAP_CHOWN alone (effective and bounding)" \
    test "$(status_of CapEff) $(status_of CapBnd)" = "0000000000000001 0000000000000001"
  expect "no new privileges" test "$(status_of NoNewPrivs)" = 1
  expect "a seccomp filter" test "$(status_of Seccomp)" = 2
  expect "it runs as root, whose files it reads" test "$(status_of Uid)" = 0
  expect "no network but loopback" \
    test "$(nsenter -t "$(main_pid)" -n ip -o link | awk '{ print $2 }')" = "lo:"
  expect "no address families but Unix sockets" \
    test "$(systemctl show -p RestrictAddressFamilies --value "$service")" = AF_UNIX
  systemd-analyze security --no-pager "$service" >security.txt 2>&1
  echo "note: $(grep -o 'Overall exposure level.*' security.txt)"

  # pure-ftpd restarted, and the service killed: systemd starts it again.
  systemctl restart pure-ftpd
  expect "after pure-ftpd's restart, alice logs in" test "$(ftp alice "$password" list)" = 230
  killed=$(main_pid)
  kill -9 "$killed"
  # shellcheck disable=SC2317 # called through expect
  restarted() {
    for _ in {1..50}; do
      [[ $(systemctl is-active "$service") == active && $(main_pid) != "$killed" ]] && return 0
      sleep 0.1
    done
    return 1
  }
  expect "after kill -9, systemd starts the service again by itself" restarted
  expect "after kill -9 of the service, alice logs in" test "$(ftp alice "$password" list)" = 230

  # The folder of roots missing when the service starts (an unmounted volume): 421, nothing made.
  add_user 4 bob 50002 'bob types this 2'
  systemctl stop "$service"
  mv /srv/ftp /srv/ftp.away
  expect "the folder of roots missing: 421" test "$(ftp bob 'bob types this 2' list)" = 421
  expect "nothing made in its place" test ! -e /srv/ftp
  systemctl stop "$service"
  mv /srv/ftp.away /srv/ftp

  # The socket stopped: refused, and no other method lets anyone in.
  systemctl stop "$socket" "$service"
  ftp alice "$password" list >stopped-alice.reply &
  stopped=($!)
  ftp operator2 'shell password 4' list >stopped-operator2.reply &
  stopped+=($!)
  wait "${stopped[@]}"
  expect "the socket stopped: alice refused" test "$(cat stopped-alice.reply)" = 530
  expect "the socket stopped: operator2 refused" test "$(cat stopped-operator2.reply)" = 530
  systemctl start "$socket"

  while IFS= read -r line; do
    expect "logged: $line" logged "$line"
  done <<EOF
login alice: accepted, root /srv/ftp/alice made for uid 50001, gid 50001
login alice: accepted, root /srv/ftp/alice
login operator2: refused, unknown user
login mallory: refused, unknown user
login lowuid: refused, uid 500 is outside 1000 to 4294967294
login bob: accepted, but root /srv/ftp/bob is missing: there is no /srv/ftp
EOF
  expect "no journal line holds a password" \
    test -z "$(journalctl -o cat --no-pager | grep -F -e "$password" -e 'shell password 4' -e 'bob types')"
  if [[ $failed -ne 0 ]]; then
    journalctl -u "$service" -u pure-ftpd.service -n 40 --no-pager
  fi
  reboot_now
  ;;
2)
  cd "$work" || exit 2
  expect "after the reboot, the socket listens" test "$(systemctl is-active "$socket")" = active
  expect "after the reboot, alice logs in" test "$(ftp alice "$password" list)" = 230
  expect "her root is as it was" test "$(state /srv/ftp/alice)" = "$(cat alice.state)"

  # Removed as a package is: its units stopped first, and nothing of it stays behind.
  files=$(dpkg -L vestrill)
  apt-get purge -qq vestrill >/dev/null || fail "apt-get purge vestrill"
  expect "after apt-get purge, dpkg knows no vestrill" \
    test -z "$(dpkg-query -W -f='${Status}' vestrill 2>/dev/null)"
  expect "the units are stopped" \
    test "$(systemctl is-active "$socket" "$service" | sort -u | tr '\n' ' ')" = "inactive "
  left=$(while read -r path; do
           [[ -e $path && ! -d $path ]] && echo "$path"
         done <<<"$files")
  expect "after apt-get purge, none of its files is left${left:+: $left}" test -z "$left"
  expect "no link enables a unit of it" \
    test -z "$(find /etc/systemd -lname '*vestrill-pure-ftpd*')"
  expect "after apt-get purge, /usr/share/doc/vestrill is gone" test ! -e /usr/share/doc/vestrill
  finish "deployed pure-ftpd: as the guide says"
  ;;
*)
  echo "run it with scripts/in-root --boot SUITE $0 DEB" >&2
  exit 2
  ;;
esac

# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# What the tests of a deployed FTP host share, sourced by each (after tests/expect.sh): the
# guide's commands for one server, taken from the guide itself, run in a fresh Debian root as an
# administrator runs them.
#
#   guide_install SECTION DEB   outside the namespaces: a work folder, $work; the test's own
#                               tools; the commands of the guide's SECTION into
#                               $work/guide/N.sh; and its first block, which installs the
#                               packages (the network is needed), with DEB in the current
#                               folder, where the guide names it
#   guide_configure WORK        in the namespaces (tests/isolate): a syslog listener on
#                               /dev/log, tests/deployed/systemctl in the place of systemd, and
#                               the guide's other blocks in order, $password (alice's) typed
#                               where asked
#   ftp USER PASSWORD list|upload   a login on 127.0.0.1: the server's reply to the password
#   add_user BLOCK NAME UID PASSWORD   the guide's recipe in guide/BLOCK.sh, which adds alice
#                               (50001), run for another user, PASSWORD typed where asked
#   alice_logs_in ROOTS OWNER   alice's first login makes her root in ROOTS, OWNER's (UID:GID)
#                               alone, mode 0700, and she uploads into it; her second leaves it
#                               as it was
#   logged TEXT                 a line of vestrill-ftp's in syslog holds TEXT
deployed=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
export DEBIAN_FRONTEND=noninteractive
password='alice types this 9k'

guide_install() {
  local section=$1 deb=$2
  work=$(mktemp -d /tmp/vestrill-deployed.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  if [[ ! -f /etc/apt/apt.conf.d/90vestrill-test ]]; then
    echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90vestrill-test
    apt-get install -qq --no-install-recommends curl iproute2 python3 procps >/dev/null ||
      { echo "FAIL: installing the test's own tools"; exit 1; }
  fi
  "$deployed/../guide_commands.py" "$deployed/../../docs/integrating.md" "$section" \
    "$work/guide" >/dev/null || exit 1
  grep -q '^apt-get install ' "$work/guide/1.sh" ||
    { echo "FAIL: the guide's first block installs nothing"; exit 1; }
  cp "$deb" "$work/"
  (cd "$work" && bash -e guide/1.sh) >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; echo "FAIL: the guide's installation"; exit 1; }
}

guide_configure() {
  local block
  work=$1
  cd "$work" || exit 2
  "$deployed/../ftp/syslog_listener.py" /dev/log "$work/syslog" &
  until [[ -S /dev/log ]]; do sleep 0.05; done
  install -m 0755 "$deployed/systemctl" /usr/local/sbin/systemctl
  trap 'rm -f /usr/local/sbin/systemctl; [[ $$ -eq 1 ]] && kill -KILL -1 2>/dev/null' EXIT
  for block in guide/*.sh; do
    [[ $block == guide/1.sh ]] && continue
    echo "=== the guide's commands: $(head -n 1 "$block")..."
    bash -e "$block" <<<"$password" >"$block.out" 2>&1 ||
      { fail "the guide's commands in $block"; cat "$block.out"; }
  done
}

ftp() {
  if [[ $3 == upload ]]; then
    echo "uploaded by $1" >"$work/$1.upload"
    "$deployed/../ftp/login" ftp://127.0.0.1/upload "$1" "$2" "$work/$1.log" -T "$work/$1.upload"
  else
    "$deployed/../ftp/login" ftp://127.0.0.1/ "$1" "$2" "$work/$1.log" --list-only
  fi
}

add_user() {
  bash -e -c "$(sed "s/alice/$2/g; s/50001/$3/g" "guide/$1.sh")" <<<"$4" 2>/dev/null ||
    fail "adding $2"
}

state() { stat -c '%i %F %a %u:%g %y %z' "$1"; }  # times to the nanosecond; not atime
alice_logs_in() {
  local root=$1/alice owner=$2 before
  expect "alice's first login" test "$(ftp alice "$password" upload)" = 230
  expect "her root is hers alone ($owner), mode 0700" \
    test "$(stat -c '%F %a %u:%g' "$root")" = "directory 700 $owner"
  expect "her upload is in it, hers" \
    test "$(cat "$root/upload" 2>&1):$(stat -c %u:%g "$root/upload")" = "uploaded by alice:$owner"
  before=$(state "$root")
  expect "alice's second login" test "$(ftp alice "$password" list)" = 230
  expect "it left her root as it was" test "$(state "$root")" = "$before"
}

# shellcheck disable=SC2317 # called through expect, which shellcheck 0.9 does not follow
logged() { "$deployed/../ftp/syslog_listener.py" --wait-for "$work/syslog" 86 vestrill-ftp "$1"; }

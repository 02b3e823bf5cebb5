#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# SFTP users' roots made by OpenSSH's PAM session, as an administrator sets it up from the
# guide, under real systemd: run by scripts/in-root --boot, in a fresh Debian root booted with
# systemd as PID 1, Debian's openssh-server and the release's .deb are installed and configured
# by the commands of the guide's section for OpenSSH, taken from the guide itself: first one
# folder for all, then a chroot per user. In each, curl logs in over SFTP on loopback:
# - alice's first login (her password) makes her root, with the owners and modes of the
#   layout, and she uploads into it; her second changes nothing; bob's first login, by key,
#   makes his;
# - a wrong password and an unknown user make nothing; an account outside the group, whose name
#   the name rule would refuse, logs in by key as ever, and gets no root;
# - a check that never ends (the folder of roots locked by someone else) is cut off at the
#   deadline, and the session refused; nothing is made;
# - with a chroot per user, an upload into the chroot's top is refused, one into the user's
#   folder works;
# - the journal has a whole line for each.
#
#   openssh.sh DEB
set -u
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"
# shellcheck source=tests/deployed/guide.sh
source "$here/guide.sh"

# sftp USER PASSWORD|KEY:FILE URL_PATH [UPLOAD]: an SFTP session of curl's on 127.0.0.1, which
# lists URL_PATH, or uploads UPLOAD there; prints curl's status (0 when it worked).
sftp() {
  local user=$1 secret=$2 path=$3 upload=${4:-} arguments=(--insecure --silent --max-time 60)
  if [[ $secret == key:* ]]; then
    arguments+=(--user "$user:" --key "${secret#key:}" --pubkey "${secret#key:}.pub")
  else
    printf 'user = "%s:%s"\n' "$user" "$secret" >"$work/curl.config"
    arguments+=(--config "$work/curl.config")
  fi
  [[ -n $upload ]] && arguments+=(--upload-file "$upload")
  curl "${arguments[@]}" "sftp://127.0.0.1$path" >/dev/null 2>>"$work/sftp.log"
  echo $?
}
# shellcheck disable=SC2317 # called through expect
logged() { journal_says vestrill-pam "$1"; }

case ${VESTRILL_BOOT:-} in
prepare)
  guide_prepare 'SFTP with OpenSSH (tested)' "$1"
  exit
  ;;
1)
  cd "$work" || exit 2
  guide_run 1 2 3
  # OpenSSH 9.8 and later would refuse this address after the rows' wrong passwords.
  if sshd -T 2>/dev/null | grep -q '^persourcepenalties'; then
    echo 'PerSourcePenaltyExemptList 127.0.0.0/8' >/etc/ssh/sshd_config.d/00-test.conf
    systemctl restart ssh
  fi
  add_user 3 bob 0 'bob types 2'
  ssh-keygen -q -t ed25519 -N '' -f bob.key
  install -d -m 0700 -o bob -g bob /home/bob/.ssh
  install -m 0600 -o bob -g bob bob.key.pub /home/bob/.ssh/authorized_keys
  useradd --create-home --shell /bin/bash ops.admin
  ssh-keygen -q -t ed25519 -N '' -f ops.key
  install -d -m 0700 -o ops.admin -g ops.admin /home/ops.admin/.ssh
  install -m 0600 -o ops.admin -g ops.admin ops.key.pub /home/ops.admin/.ssh/authorized_keys
  echo "uploaded by alice" >upload

  # One folder for all: /srv/sftp/NAME, the user's, mode 0700.
  expect "alice's first login, with an upload" test "$(sftp alice "$password" /~/upload upload)" = 0
  expect "her root is hers alone, mode 0700" \
    test "$(mode_owner /srv/sftp/alice)" = "700 $(ids alice)"
  expect "her upload is in it, hers" \
    test "$(stat -c %u /srv/sftp/alice/upload 2>&1)" = "$(id -u alice)"
  state /srv/sftp/alice >alice.state
  expect "alice's second login" test "$(sftp alice "$password" /~/)" = 0
  expect "it left her root as it was" test "$(state /srv/sftp/alice)" = "$(cat alice.state)"
  expect "bob's first login, by key, makes his root" \
    test "$(sftp bob key:bob.key /~/):$(mode_owner /srv/sftp/bob)" = "0:700 $(ids bob)"
  add_user 3 dave 0 'dave types 4'
  expect "a wrong password: no session" test "$(sftp dave 'not daves' /~/)" != 0
  expect "... and no root" test ! -e /srv/sftp/dave
  expect "an unknown user: no session" test "$(sftp mallory 'any' /~/)" != 0
  expect "an account outside the group logs in as ever" \
    ssh -q -i ops.key -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null \
      -o BatchMode=yes ops.admin@127.0.0.1 true
  expect "... and gets no root" test ! -e /srv/sftp/ops.admin

  # A check that never ends: someone else holds the folder of roots' lock.
  add_user 3 carol 0 'carol types 3'
  while_locked /srv/sftp carol 0 sftp carol 'carol types 3' /~/

  uid=$(id -u alice) gid=$(id -g alice)
  while IFS= read -r line; do
    expect "logged: $line" logged "$line"
  done <<EOF
session alice (sshd): accepted, root /srv/sftp/alice made for uid $uid, gid $gid
session alice (sshd): accepted, root /srv/sftp/alice
session carol (sshd): refused, /srv/sftp/carol took longer than 10 s to check or make
EOF

  # A chroot per user: /srv/jail/NAME, root's, mode 0755, holding files, the user's, 0700.
  guide_run 4
  expect "alice's first login in her chroot, with an upload" \
    test "$(sftp alice "$password" /~/upload upload)" = 0
  expect "her chroot is root's, mode 0755" test "$(mode_owner /srv/jail/alice)" = "755 0:0"
  expect "its files are hers alone, mode 0700" \
    test "$(mode_owner /srv/jail/alice/files)" = "700 $(ids alice)"
  expect "her upload is in files" test -f /srv/jail/alice/files/upload
  expect "an upload into the chroot's top: refused" test "$(sftp alice "$password" /top upload)" != 0
  expect "... and nothing there" test ! -e /srv/jail/alice/top
  state /srv/jail/alice/files >files.state
  expect "alice's second login" test "$(sftp alice "$password" /~/)" = 0
  expect "it left her files as they were" test "$(state /srv/jail/alice/files)" = "$(cat files.state)"
  expect "bob's first login, by key, makes his" \
    test "$(sftp bob key:bob.key /~/):$(mode_owner /srv/jail/bob/files)" = "0:700 $(ids bob)"
  expect "logged: alice's chroot" \
    logged "session alice (sshd): accepted, root /srv/jail/alice made, its files for uid $uid, gid $gid"

  if [[ $failed -ne 0 ]]; then
    tail -n 20 sftp.log
    journalctl -u ssh -t vestrill-pam -n 40 --no-pager
  fi
  finish "deployed OpenSSH: as the guide says"
  ;;
*)
  echo "run it with scripts/in-root --boot SUITE $0 DEB" >&2
  exit 2
  ;;
esac

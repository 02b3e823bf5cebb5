#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# A host set up by the first release's guide, upgraded: run by scripts/in-root --boot, in a fresh
# Debian root booted with systemd as PID 1. The first release's guide (from git, at RELEASE)
# sets up pure-ftpd with its scripts copied into /usr/local/lib/vestrill and OLD_DEB; alice logs
# in. Then the package is upgraded to NEW_DEB, as apt-get does it:
# - the host keeps working as it was: alice logs in, and bob's first login makes his root;
# - the commands of this guide's section for such a host move it to vestrill-login: the old
#   service is gone, alice and bob log in to their roots as before, carol's first login makes
#   hers, and the journal has vestrill-login's lines.
#
#   upgrade.sh RELEASE OLD_DEB NEW_DEB
set -u
here=$(dirname "$(readlink -f "$0")")
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"
# shellcheck source=tests/deployed/guide.sh
source "$here/guide.sh"
release=$1 old_deb=$2 new_deb=$3

case ${VESTRILL_BOOT:-} in
prepare)
  guide_prepare "From the first release's scripts (pure-ftpd, tested)" "$old_deb" "$new_deb"
  # The first release's guide: its section for pure-ftpd, whose blocks are run as they are.
  git -C "$here" show "$release:docs/integrating.md" >/tmp/first-guide.md || exit 1
  "$here/../guide_commands.py" /tmp/first-guide.md 'pure-ftpd on Debian (tested)' \
    "$work/first" >/dev/null || exit 1
  download_installs first/1.sh
  exit
  ;;
1)
  cd "$work" || exit 2
  for block in first/*.sh; do
    printf '%s\n%s\n' "$password" "$password" | bash -e "$block" >"$block.out" 2>&1 ||
      { fail "the first release's guide: $block"; cat "$block.out"; }
  done
  expect "set up by the first release's guide, alice logs in" \
    test "$(ftp alice "$password" list)" = 230
  expect "her root is hers" test "$(stat -c %u:%g /srv/ftp/alice)" = 50001:50001

  apt-get install -qq "./${new_deb##*/}" >upgrade.log 2>&1 ||
    { cat upgrade.log; fail "apt-get install of the new package"; }
  expect "the new package is installed" \
    test "$(dpkg-query -W -f='${Version}' vestrill)" = "$(dpkg-deb -f "${new_deb##*/}" Version)"
  expect "after the upgrade, alice logs in as before" test "$(ftp alice "$password" list)" = 230
  sed "s/alice/bob/g; s/50001/50002/g" first/5.sh >first/bob.sh
  printf '%s\n' 'bob types this 2' | bash -e first/bob.sh >/dev/null 2>&1 || fail "adding bob"
  expect "after the upgrade, bob's first login makes his root" \
    test "$(ftp bob 'bob types this 2' list):$(stat -c %u /srv/ftp/bob 2>&1)" = 230:50002

  # This guide's commands for such a host, once.
  guide_configure
  expect "the old service is gone" \
    test "$(systemctl is-active vestrill-pure-authd.service)" = inactive
  expect "no pure-authd runs" test -z "$(pgrep -x pure-authd)"
  expect "after the move, alice logs in" test "$(ftp alice "$password" list)" = 230
  expect "after the move, bob logs in" test "$(ftp bob 'bob types this 2' list)" = 230
  sed "s/alice/carol/g; s/50001/50003/g" first/5.sh >first/carol.sh
  printf '%s\n' 'carol types 3' | bash -e first/carol.sh >/dev/null 2>&1 || fail "adding carol"
  expect "carol's first login makes her root" \
    test "$(ftp carol 'carol types 3' list):$(stat -c %u /srv/ftp/carol 2>&1)" = 230:50003
  for line in "login alice: accepted, root /srv/ftp/alice" \
              "login bob: accepted, root /srv/ftp/bob" \
              "login carol: accepted, root /srv/ftp/carol made for uid 50003, gid 50003"; do
    expect "logged: $line" journal_says vestrill-ftp "$line"
  done
  [[ $failed -eq 0 ]] && echo "upgraded: the host works, before and after the move"
  exit "$failed"
  ;;
*)
  echo "run it with scripts/in-root --boot SUITE $0 RELEASE OLD_DEB NEW_DEB" >&2
  exit 2
  ;;
esac

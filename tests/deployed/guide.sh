# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# What the tests of a deployed host share, sourced by each (after tests/expect.sh). A test runs
# under scripts/in-root --boot: first in the fresh root with the network (VESTRILL_BOOT=prepare),
# then in the same root booted with systemd as PID 1 (VESTRILL_BOOT=1, 2 after a reboot), where
# it runs the guide's commands, taken from the guide itself, as an administrator runs them.
#
#   guide_prepare SECTION DEB...  with the network: the test's own tools installed, the
#                                 commands of the guide's SECTION into $work/guide/N.sh, each
#                                 DEB put where the guide names it, and the packages of the
#                                 first block downloaded when it installs any (the booted root
#                                 has no archive)
#   download_installs BLOCK       downloads what the apt-get install lines of BLOCK (a file in
#                                 the work folder) would install
#   guide_run N...                booted: the guide's blocks N..., alice's password typed where
#                                 asked (twice); each block's output in guide/N.sh.out
#   guide_configure               booted: all the guide's blocks, in order
#   ftp USER PASSWORD list|upload|PATH   a login on 127.0.0.1: the reply to the password (230,
#                                 530, 421); with PATH, the reply to retrieving it (550...)
#   add_user BLOCK NAME UID PASSWORD   the guide's recipe in guide/BLOCK.sh, which adds alice
#                                 (50001), run for another user
#   mode_owner PATH, ids USER     PATH's mode and owner ("700 UID:GID"); USER's "UID:GID"
#   alice_logs_in ROOTS OWNER     her first login makes her root in ROOTS, OWNER's (UID:GID)
#                                 alone, mode 0700, and she uploads into it; her second leaves it
#   while_locked ROOTS USER SUCCESS LOGIN...   USER's first login (the command LOGIN...) while
#                                 someone else holds the folder of roots' lock, so that the
#                                 check cannot end: not SUCCESS, and nothing made
#   journal_says TAG LINE         the journal has LINE, whole, from TAG (waits a moment)
#   reboot_now                    keeps the count of failures and asks for a reboot
#   finish SUMMARY                ends the test with every boot's failures, saying SUMMARY
#                                 when there are none
deployed=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
export DEBIAN_FRONTEND=noninteractive
password='alice types this 9k'
work=/root/vestrill-deployed

guide_prepare() {
  local section=$1 deb
  shift
  mkdir -p "$work"
  echo 'APT::Get::Assume-Yes "true";' >/etc/apt/apt.conf.d/90vestrill-test
  apt-get install -qq --no-install-recommends curl iproute2 procps python3 >/dev/null ||
    { echo "FAIL: installing the test's own tools"; exit 1; }
  "$deployed/../guide_commands.py" "$deployed/../../docs/integrating.md" "$section" \
    "$work/guide" >/dev/null || exit 1
  for deb in "$@"; do cp "$deb" "$work/"; done
  download_installs guide/1.sh
}

download_installs() {
  grep -q '^apt-get install ' "$work/$1" || return 0
  (cd "$work" && grep '^apt-get install ' "$1" |
     sed 's/^apt-get install /apt-get install --download-only /' |
     bash -e) >>"$work/download.log" 2>&1 ||
    { cat "$work/download.log"; echo "FAIL: downloading the packages that $1 installs"; exit 1; }
}

guide_run() {
  local number block
  for number in "$@"; do
    block=$work/guide/$number.sh
    echo "=== the guide's commands: $(head -n 1 "$block")..."
    printf '%s\n%s\n' "$password" "$password" | bash -e "$block" >"$block.out" 2>&1 ||
      { fail "the guide's commands in guide/$number.sh"; cat "$block.out"; }
  done
}

guide_configure() {
  local count
  cd "$work" || exit 2
  count=$(find guide -name '[0-9]*.sh' | wc -l)
  # shellcheck disable=SC2046 # the numbers, one a word
  guide_run $(seq "$count")
}

ftp() {
  case $3 in
    upload)
      echo "uploaded by $1" >"$work/$1.upload"
      "$deployed/../ftp/login" ftp://127.0.0.1/upload "$1" "$2" "$work/$1.log" -T "$work/$1.upload" ;;
    list)
      "$deployed/../ftp/login" ftp://127.0.0.1/ "$1" "$2" "$work/$1.log" --list-only ;;
    *)
      "$deployed/../ftp/login" "ftp://127.0.0.1/$3" "$1" "$2" "$work/$1.log" -o /dev/null >/dev/null
      sed -n 's/^< \(550\|226\|150\) .*/\1/p' "$work/$1.log" | tail -n 1 ;;
  esac
}

add_user() {
  printf '%s\n%s\n' "$4" "$4" |
    bash -e -c "$(sed "s/alice/$2/g; s/50001/$3/g" "$work/guide/$1.sh")" >/dev/null 2>&1 ||
    fail "adding $2"
}

state() { stat -c '%i %F %a %u:%g %y %z' "$1"; }  # times to the nanosecond; not atime
mode_owner() { stat -c '%a %u:%g' "$1" 2>&1; }
ids() { echo "$(id -u "$1"):$(id -g "$1")"; }
alice_logs_in() {
  local root=$1/alice owner=$2
  expect "alice's first login" test "$(ftp alice "$password" upload)" = 230
  expect "her root is hers alone ($owner), mode 0700" \
    test "$(stat -c '%F %a %u:%g' "$root")" = "directory 700 $owner"
  expect "her upload is in it, hers" \
    test "$(cat "$root/upload" 2>&1):$(stat -c %u:%g "$root/upload")" = "uploaded by alice:$owner"
  state "$root" >"$work/alice.state"
  expect "alice's second login" test "$(ftp alice "$password" list)" = 230
  expect "it left her root as it was" test "$(state "$root")" = "$(cat "$work/alice.state")"
}

while_locked() {
  local roots=$1 user=$2 success=$3 holder started reply
  shift 3
  flock "$roots" sleep 60 &
  holder=$!
  started=$SECONDS
  reply=$("$@")
  echo "note: $user refused after $((SECONDS - started)) s"
  pkill -P "$holder"  # flock(1) hands the lock to the command it runs
  kill "$holder"
  expect "$user's first login while the check cannot end: refused" test "$reply" != "$success"
  expect "... and nothing made" test ! -e "$roots/$user" -a ! -e "$roots/.vestrill-new.$user"
}

journal_says() {
  local tag=$1 line=$2
  for _ in {1..50}; do
    journalctl -t "$tag" -o cat --no-pager 2>/dev/null | grep -qxF -- "$line" && return 0
    sleep 0.1
  done
  echo "the journal has no line from $tag: $line"
  return 1
}

reboot_now() {
  echo "$failed" >"$work/failed"
  echo "=== rebooting"
  exit 75
}

finish() {  # finish WHAT_IT_SHOWED
  local earlier=0
  [[ -f $work/failed ]] && earlier=$(cat "$work/failed")
  failed=$((failed + earlier))
  [[ $failed -eq 0 ]] && echo "$1"
  exit "$failed"
}

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# vestrill as it exists to be run: by an FTP server, at a user's login, before the server enters
# the user's root. A real pure-ftpd (Debian's, unpacked by scripts/setup, never installed) with
# external authentication through pure-authd, whose handler is examples/pure-ftpd/auth-handler
# itself, serves on a free loopback port from a scratch directory, and curl logs in:
# - a first login creates the root, owned by the user, who can upload into it;
# - a second login changes nothing about it;
# - a wrong password or an unknown user creates nothing and is refused (530);
# - with the folder of the roots missing, nothing is created and the login is refused.
#
#   pure_ftpd.sh PURE_FTPD_DIR HANDLER TOOL
#
# The server chroots into the root and the handler gives it to its user, so this needs root:
# otherwise it is skipped, with exit status 77. Every process it starts is stopped by its pid.
set -u
ftpd_dir=$1 handler=$(readlink -f "$2") tool=$(readlink -f "$3")
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the FTP server test needs root (the server chroots; the handler chowns)"
  exit 77
fi
for program in pure-ftpd pure-authd; do
  [[ -x $ftpd_dir/usr/sbin/$program ]] ||
    { echo "FAIL: no $ftpd_dir/usr/sbin/$program (scripts/setup unpacks it)"; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-ftp.XXXXXX")
chmod 0755 "$scratch"
# Each server runs in a session of its own: its pid is its process group's, which holds the
# children it forks, and stopping it stops them all.
authd='' ftpd=''
stop() {  # stop PID...
  local pid
  for pid in "$@"; do [[ -n $pid ]] && kill -- "-$pid" 2>/dev/null; done
  for pid in "$@"; do
    while [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  done
}
trap 'stop "$authd" "$ftpd"; rm -rf "$scratch"' EXIT
# shellcheck source=tests/expect.sh
source "$(dirname "$(readlink -f "$0")")/../expect.sh"

# Users: alice and bob with their passwords; mallory is unknown.
declare -A password=([alice]='first login 7Qz' [bob]='bob-password-3x')
declare -A uid=([alice]=61001 [bob]=61002)
for user in alice bob; do
  hash=$(printf '%s\n' "${password[$user]}" | openssl passwd -6 -stdin)
  echo "$user:${uid[$user]}:${uid[$user]}:$hash"
done >"$scratch/users"
mkdir -m 0755 "$scratch/homes"

# pure-authd, with the handler's settings in its environment.
start_authd() {  # start_authd HOMES
  rm -f "$scratch/authd.sock"
  VESTRILL_FTP_USERS=$scratch/users VESTRILL_FTP_HOMES=$1 VESTRILL=$tool \
    setsid "$ftpd_dir/usr/sbin/pure-authd" -s "$scratch/authd.sock" -r "$handler" \
    </dev/null >>"$scratch/authd.log" 2>&1 &
  authd=$!
  local tries
  for ((tries = 0; tries < 50; tries++)); do [[ -S $scratch/authd.sock ]] && return 0; sleep 0.1; done
  echo "FAIL: pure-authd did not start"; cat "$scratch/authd.log"; exit 1
}
start_authd "$scratch/homes"

# pure-ftpd on a free port of loopback: the kernel picks one, and the server gets it at once.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
setsid "$ftpd_dir/usr/sbin/pure-ftpd" -S "127.0.0.1,$port" -l "extauth:$scratch/authd.sock" \
  -A -E -H -f none </dev/null >"$scratch/ftpd.log" 2>&1 &
ftpd=$!
for ((tries = 0; tries < 50; tries++)); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

# ftp USER PASSWORD [ARGUMENTS...]: a login with curl, and what the arguments ask; the password
# goes through a netrc file. The session's transcript, the server's replies with it, goes to
# $scratch/USER.log. Fails as curl does.
ftp() {
  local user=$1 secret=$2
  shift 2
  printf 'machine 127.0.0.1 login %s password "%s"\n' "$user" "$secret" >"$scratch/netrc.$user"
  curl --silent --show-error --verbose --max-time 30 --netrc-file "$scratch/netrc.$user" "$@" \
    "ftp://127.0.0.1:$port/" >"$scratch/$user.out" 2>"$scratch/$user.log"
}
status_of() { stat -c '%i %f %u:%g %Y %Z' "$1"; }  # inode, type and mode, owner, times
# refused USER CURL_STATUS REPLY: the login failed, and the server's reply began with REPLY.
# shellcheck disable=SC2317 # called through expect, which shellcheck 0.9 does not follow
refused() { [[ $2 -ne 0 ]] && grep -q "^< $3" "$scratch/$1.log"; }

# A first login creates the root, as its user's, who can upload into it.
root=$scratch/homes/alice
expect "alice's first login" ftp alice "${password[alice]}" --list-only
expect "alice's root created, hers alone" test -d "$root" -a "$(stat -c %u:%g:%a "$root")" = 61001:61001:700
echo 'uploaded by alice' >"$scratch/upload.txt"
expect "alice uploads into her root" ftp alice "${password[alice]}" -T "$scratch/upload.txt"
expect "the upload is hers, in her root" \
  test "$(cat "$root/upload.txt" 2>&1)" = 'uploaded by alice' -a "$(stat -c %u "$root/upload.txt")" = 61001

# A second login changes nothing about the root.
before=$(status_of "$root")
expect "alice's second login" ftp alice "${password[alice]}" --list-only
expect "the second login left the root as it was ($before)" \
  test -n "$before" -a "$(status_of "$root")" = "$before"

# A wrong password and an unknown user: refused, nothing created. pure-ftpd delays each failed
# login on purpose, so the two run side by side.
ftp bob 'not-bobs-password' --list-only &
bob=$!
ftp mallory 'anything' --list-only &
mallory=$!
wait "$bob"; bob=$?
wait "$mallory"; mallory=$?
expect "a wrong password: refused" refused bob "$bob" '530 '
expect "an unknown user: refused" refused mallory "$mallory" '530 '
expect "nothing created for them" test "$(cd "$scratch/homes" && echo *)" = alice

# The folder of the roots is missing (an unmounted volume, say): the one request to create the
# root fails, nothing else is created, and the server refuses the login.
stop "$authd"
start_authd "$scratch/missing"
ftp bob "${password[bob]}" --list-only
expect "no root: the login refused" refused bob $? '421 Home directory not available'

expect "no root: nothing created" test ! -e "$scratch/missing"

stop "$authd" "$ftpd"
authd='' ftpd=''
[[ $failed -eq 0 ]] && echo "pure-ftpd: every login as expected"
[[ $failed -eq 0 ]]

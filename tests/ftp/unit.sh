#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# The systemd unit that the guide gives for pure-authd passes `systemd-analyze verify` with
# nothing to say (a misspelt key or value only warns, so any output fails), in a root that holds
# systemd's own units and each program the unit runs where the guide installs it, and only
# those: a path the guide does not give fails. A copy with a misspelt value must draw a warning,
# or the check could not fail.
#
#   unit.sh SYSTEMD_DIR PURE_FTPD_DIR UNIT HANDLER
#
# SYSTEMD_DIR holds Debian's systemd package unpacked (scripts/setup), PURE_FTPD_DIR pure-ftpd's.
set -u
systemd=$1 pure_ftpd=$2 unit=$3 handler=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-unit.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/expect.sh
source "$(dirname "$(readlink -f "$0")")/../expect.sh"

# Where the guide puts each program that the unit runs.
declare -A program=(
  [/usr/sbin/pure-authd]=$pure_ftpd/usr/sbin/pure-authd
  [/usr/local/lib/vestrill/auth-handler]=$handler
  [/bin/sh]=/bin/sh
)
root=$scratch/root
mkdir -p "$root/etc/systemd/system"
units=$(find "$systemd" -path '*/lib/systemd/system' -type d | head -n 1)
mkdir -p "$root/${units#"$systemd"/}"
cp -r "$units/." "$root/${units#"$systemd"/}/"
for path in "${!program[@]}"; do
  install -D -m 0755 "${program[$path]}" "$root$path"
done
# Each command of the unit, and each path it names, must be one of those programs.
while read -r path; do
  [[ -n ${program[$path]:-} ]] || fail "the unit runs $path, which the guide does not install"
done < <(sed -nE 's/^Exec[A-Za-z]*=[-@:+!]*([^ ]+).*/\1/p; s/^ExecStart=.* -r ([^ ]+).*/\1/p' "$unit")

# systemd-analyze links systemd's own library, which the package keeps in a folder of its own.
library=$(dirname "$(find "$systemd" "/usr/lib" -name 'libsystemd-shared-*.so' | head -n 1)")
verify() {  # verify UNIT_FILE: systemd-analyze's status, and all it printed, in $scratch/said
  cp "$1" "$root/etc/systemd/system/${unit##*/}"
  LD_LIBRARY_PATH=$library "$systemd/usr/bin/systemd-analyze" verify --man=no --root="$root" \
    "${unit##*/}" >"$scratch/said" 2>&1
}
verify "$unit"
status=$?
expect "systemd-analyze verify: status 0 (got $status)" test "$status" -eq 0
expect "systemd-analyze verify says nothing" test ! -s "$scratch/said"
[[ -s $scratch/said ]] && sed 's/^/    /' "$scratch/said"

sed 's/^Restart=on-failure$/Restart=on-failur/' "$unit" >"$scratch/misspelt.service"
verify "$scratch/misspelt.service"
expect "a misspelt value draws a warning" grep -q 'on-failur' "$scratch/said"

[[ $failed -eq 0 ]] && echo "the unit for pure-authd verifies"
[[ $failed -eq 0 ]]

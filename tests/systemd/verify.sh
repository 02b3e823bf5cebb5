#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# The packages' systemd units pass `systemd-analyze verify` with nothing to say (a misspelt key
# or value only warns, so any output fails), in a root that holds systemd's own units and the
# program they run where the packages install it, and only that: a path the packages do not
# install fails. A copy with a misspelt value must draw a warning, or the check could not fail.
#
#   verify.sh SYSTEMD_DIR LOGIN_PROGRAM UNIT...
#
# SYSTEMD_DIR holds Debian's systemd package unpacked (scripts/setup): installing systemd would
# change the host's kernel settings.
set -u
systemd=$1 program=$2
units=("${@:3}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-units.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/expect.sh
source "$(dirname "$(readlink -f "$0")")/../expect.sh"

root=$scratch/root
mkdir -p "$root/etc/systemd/system"
system=$(find "$systemd" -path '*/lib/systemd/system' -type d | head -n 1)
mkdir -p "$root/${system#"$systemd"/}"
cp -r "$system/." "$root/${system#"$systemd"/}/"
install -D -m 0755 "$program" "$root/usr/libexec/vestrill/vestrill-login"
# Each command of the units must be the program where the packages put it.
while read -r path; do
  [[ $path == /usr/libexec/vestrill/vestrill-login ]] ||
    fail "a unit runs $path, which the packages do not install"
done < <(sed -nE 's/^Exec[A-Za-z]*=[-@:+!]*([^ ]+).*/\1/p' "${units[@]}")

# systemd-analyze links systemd's own library, which the package keeps in a folder of its own.
library=$(dirname "$(find "$systemd" "/usr/lib" -name 'libsystemd-shared-*.so' | head -n 1)")
verify() {  # verify UNIT_FILE...: systemd-analyze's status, and all it printed, in $scratch/said
  local unit names=()
  for unit in "$@"; do
    cp "$unit" "$root/etc/systemd/system/"
    names+=("${unit##*/}")
  done
  LD_LIBRARY_PATH=$library "$systemd/usr/bin/systemd-analyze" verify --man=no --root="$root" \
    "${names[@]}" >"$scratch/said" 2>&1
}
verify "${units[@]}"
status=$?
expect "systemd-analyze verify: status 0 (got $status)" test "$status" -eq 0
expect "systemd-analyze verify says nothing" test ! -s "$scratch/said"
[[ -s $scratch/said ]] && sed 's/^/    /' "$scratch/said"

for unit in "${units[@]}"; do
  [[ $unit == *.service ]] || continue
  sed 's/^Restart=on-failure$/Restart=on-failur/' "$unit" >"$scratch/${unit##*/}"
  verify "$scratch/${unit##*/}"
  expect "a misspelt value draws a warning" grep -q 'on-failur' "$scratch/said"
done

[[ $failed -eq 0 ]] && echo "the units verify"
[[ $failed -eq 0 ]]

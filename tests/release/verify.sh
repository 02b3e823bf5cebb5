#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# What a user of a signed release checks, with the commands the README gives, in keyrings and
# an rpm database of their own that hold only the release's public keys:
# - SHA256SUMS.asc is a good signature of SHA256SUMS, by the release key, and every file matches
#   SHA256SUMS (gpg --verify, sha256sum -c);
# - every rpm carries a good signature by that key (rpm --import, rpm -K);
# - the zip's exe and the installer carry Authenticode signatures that chain to the CA
#   (osslsigncode verify), and the installer's tables keep the Windows Installer's rules
#   (packaging/msi/validate.py);
# - the bill of materials is valid CycloneDX, checked by CycloneDX's own library, and matches
#   the files (sbom/validate.js).
#
#   verify.sh DIST KEYS_DIR NODE_MODULES
#
# KEYS_DIR is what throwaway_keys.sh made; NODE_MODULES holds the validator's packages
# (npm ci in tests/release/sbom).
set -u
dist=$(cd "$1" && pwd) keys=$(cd "$2" && pwd) node_modules=$(cd "$3" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-verify.XXXXXX")
export GNUPGHOME=$scratch/gnupg
trap 'gpgconf --kill gpg-agent; rm -rf "$scratch"' EXIT
mkdir -m 0700 "$GNUPGHOME"
# shellcheck source=tests/expect.sh
source "$(dirname "$(readlink -f "$0")")/../expect.sh"

cd "$dist" || exit 2
gpg --batch --quiet --import "$keys/openpgp-public.asc"
# gpg --verify's status output names the key that made a good signature.
# shellcheck disable=SC2317 # called through expect, which shellcheck 0.9 does not follow
signed_by_release_key() {
  gpg --batch --status-fd 1 --verify SHA256SUMS.asc SHA256SUMS 2>/dev/null |
    grep -q "^\[GNUPG:\] VALIDSIG $(cat "$keys/openpgp.fingerprint") "
}
expect "SHA256SUMS.asc: a good signature of SHA256SUMS by the release key" signed_by_release_key
expect "every file matches SHA256SUMS" sha256sum --strict -c SHA256SUMS

rpm --dbpath "$scratch/rpmdb" --initdb
rpm --dbpath "$scratch/rpmdb" --import "$keys/openpgp-public.asc"
for rpm in *.rpm; do
  expect "$rpm: digests and signature OK" \
    grep -qx "$rpm: digests signatures OK" <(rpm --dbpath "$scratch/rpmdb" -K "$rpm")
done

(cd "$scratch" && cmake -E tar xf "$dist"/vestrill-*-win32.zip)
exes=("$scratch"/vestrill-*-win32/vestrill.exe)
expect "the zip's exe: its Authenticode signature chains to the CA" \
  osslsigncode verify -CAfile "$keys/ca.pem" -in "${exes[0]}"
msis=(vestrill-*-win32.msi)
expect "the installer: its Authenticode signature chains to the CA" \
  osslsigncode verify -CAfile "$keys/ca.pem" -in "${msis[0]}"
expect "the installer, signed: its tables keep the Windows Installer's rules" \
  "$(dirname "$(readlink -f "$0")")/../../packaging/msi/validate.py" "${msis[0]}"

expect "the bill of materials: valid CycloneDX, matching the files" \
  env NODE_PATH="$node_modules" node "$(dirname "$(readlink -f "$0")")/sbom/validate.js" "$dist"

[[ $failed -eq 0 ]]

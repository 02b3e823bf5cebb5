#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# A release is the same bytes whoever builds it: scripts/release runs in two clones of this
# tree (with its uncommitted changes), at different paths, under different umasks, time zones
# and languages, the second with its files older than the last commit and three days later by
# the clock (faketime), and everything it ships must be identical: the seven packages, the bill
# of materials, SHA256SUMS and its signature, the native binaries for x86-64 and aarch64, and
# the exe. The first is signed with throwaway keys and checked as its users check it
# (verify.sh); the second, without keys, verifies itself against the first, as anyone
# verifies a published release. Where they differ, diffoscope shows how.
#
#   reproducible.sh
set -u
export LC_ALL=C  # for the order of file names; each release sets its own
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel) || exit 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failed=0
first=$scratch/first
second="$scratch/second build/of vestrill"
# Clones of the repository with the working tree's changes on top, committed or not.
for clone in "$first" "$second"; do "$repo/scripts/clone-checkout" "$repo" "$clone" || exit 2; done
# Files older than the last commit, as in a checkout that git did not need to rewrite.
find "$second" -path "$second/.git" -prune -o -exec touch -h -d 2001-02-03 {} +

# The first release is signed as a published one is, with throwaway keys, and checked as its
# users check it.
keys=$scratch/keys
"$repo/tests/release/throwaway_keys.sh" "$keys" || { echo "FAIL: making the keys"; exit 1; }
echo "=== first release, signed: umask 022, TZ=UTC, LC_ALL=C.UTF-8, $first"
fingerprint=$(cat "$keys/openpgp.fingerprint")
(cd "$first" && umask 022 && export TZ=UTC LC_ALL=C.UTF-8 \
   VESTRILL_SIGN_PKCS12=$keys/signer.p12 VESTRILL_SIGN_PASSWORD_FILE=$keys/signer.pass \
   VESTRILL_GPG_KEY=$fingerprint VESTRILL_GPG_SECRET_KEY_FILE=$keys/openpgp-secret.asc \
   VESTRILL_GPG_PASSPHRASE_FILE=$keys/openpgp.pass && scripts/release) >"$scratch/first.log" 2>&1 ||
  { cat "$scratch/first.log"; echo "FAIL: the first release failed"; exit 1; }
# CycloneDX's validator, at the versions that its lock file pins.
validator=$repo/build/sbom-validator
mkdir -p "$validator"
cp "$repo"/tests/release/sbom/package.json "$repo"/tests/release/sbom/package-lock.json "$validator/"
(cd "$validator" && npm ci --omit=optional --no-audit --no-fund --loglevel=error) ||
  { echo "FAIL: npm ci of the bill of materials' validator"; exit 1; }
echo "=== the first release, as its users check it"
"$repo/tests/release/verify.sh" "$first/build/dist" "$keys" "$validator/node_modules" || failed=1

# The second has no keys: it verifies itself against the first, as anyone verifies a published
# release, taking on its signatures, and must give the same bytes.
echo "=== second release: umask 077, TZ=Pacific/Kiritimati, LANG=de_DE.UTF-8, old files, three days on, $second"
(cd "$second" && umask 077 && unset LC_ALL &&
   TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 VESTRILL_PUBLISHED=$first/build/dist \
     VESTRILL_SIGN_CAFILE=$keys/ca.pem faketime -f +3d scripts/release) >"$scratch/second.log" 2>&1 ||
  { cat "$scratch/second.log"; echo "FAIL: the second release failed"; failed=1; }
grep -q 'the same toolchain as the published release' "$scratch/second.log" ||
  { echo "FAIL: the second release did not find the toolchain the same"; failed=1; }

artifacts=()
for file in "$first"/build/dist/*; do artifacts+=("build/dist/${file##*/}"); done
for artifact in "${artifacts[@]}" build/release/native/vestrill build/release/aarch64/vestrill \
                build/release/win32/vestrill.exe; do
  [[ -f $first/$artifact ]] || { echo "FAIL: $artifact: not made"; failed=1; continue; }
  if cmp -s "$first/$artifact" "$second/$artifact"; then
    echo "ok: $artifact $(sha256sum <"$first/$artifact" | cut -d' ' -f1)"
  else
    echo "FAIL: $artifact differs:"
    diffoscope --text - "$first/$artifact" "$second/$artifact" | head -n 200
    failed=1
  fi
done
# The seven packages, the bill of materials and the signed sums, by name.
version=$(sed -n 's/^project(vestrill VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
made=$(cd "$first/build/dist" && echo *)
expected="SHA256SUMS SHA256SUMS.asc vestrill-$version-1.aarch64.rpm vestrill-$version-1.x86_64.rpm"
expected+=" vestrill-$version-linux-aarch64.tar.gz vestrill-$version-linux-x86_64.tar.gz"
expected+=" vestrill-$version-win32.zip vestrill-$version.cdx.json vestrill_${version}_amd64.deb"
expected+=" vestrill_${version}_arm64.deb"
[[ $made == "$expected" ]] || { echo "FAIL: build/dist holds $made"; failed=1; }
[[ $failed -eq 0 ]] && echo "reproducible: every artifact identical"
exit "$failed"

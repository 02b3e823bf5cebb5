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
# verifies a published release, but a copy of it whose bill of materials was changed after it
# was signed: that release must fail, saying why, while every file it makes is the first's.
# Where they differ, diffoscope shows how. Last, the verdict's roads (packaging/verdict.py),
# each with one planted difference: none; a published file changed after the release, and then
# its SHA256SUMS too, which its signature then refutes; a published release without its
# signature of the sums; a rebuilt file that differs, one that was not published, and one not
# rebuilt; a bill of materials that differs only in a tool, which passes, and one that differs
# beyond it.
#
#   reproducible.sh
set -u
export LC_ALL=C  # for the order of file names; each release sets its own
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel) || exit 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=tests/expect.sh
source "$(dirname "$(readlink -f "$0")")/../expect.sh"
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
# release, taking on its signatures, and must give the same bytes. What it is given as
# published has a bill of materials changed after the release: the rebuild must say so, and
# fail, for the verdict's status is the release's.
echo "=== second release: umask 077, TZ=Pacific/Kiritimati, LANG=de_DE.UTF-8, old files, three days on, $second"
version=$(sed -n 's/^project(vestrill VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
bom=vestrill-$version.cdx.json
cp -r "$first/build/dist" "$scratch/tampered"
sed -i 's/"Makes sure that an FTP user/"Makes sure, now, that an FTP user/' "$scratch/tampered/$bom"
(cd "$second" && umask 077 && unset LC_ALL &&
   TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 VESTRILL_PUBLISHED=$scratch/tampered \
     VESTRILL_SIGN_CAFILE=$keys/ca.pem VESTRILL_RELEASE_KEY=$keys/openpgp-public.asc \
     faketime -f +3d scripts/release) >"$scratch/second.log" 2>&1
status=$?
[[ $status -eq 1 ]] ||
  { cat "$scratch/second.log"; echo "FAIL: the second release exited with $status, not 1"; failed=1; }
for said in 'the same toolchain as the published release' \
            'SHA256SUMS.asc is a good signature by the key' \
            "FAILED: the published $bom does not match the published SHA256SUMS" \
            'DIFFERS from the published release'; do
  grep -q "verdict: $said" "$scratch/second.log" ||
    { echo "FAIL: the second release's verdict did not say: $said"; failed=1; }
done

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
release=$(sed -n 's/^set(VESTRILL_PACKAGE_RELEASE \([0-9]*\))$/\1/p' "$repo/packaging/CMakeLists.txt")
made=$(cd "$first/build/dist" && echo *)
expected="SHA256SUMS SHA256SUMS.asc vestrill-$version-$release.aarch64.rpm"
expected+=" vestrill-$version-$release.x86_64.rpm"
expected+=" vestrill-$version-linux-aarch64.tar.gz vestrill-$version-linux-x86_64.tar.gz"
expected+=" vestrill-$version-win32.msi vestrill-$version-win32.zip vestrill-$version.cdx.json"
expected+=" vestrill_${version}-${release}_amd64.deb"
expected+=" vestrill_${version}-${release}_arm64.deb"
[[ $made == "$expected" ]] || { echo "FAIL: build/dist holds $made"; failed=1; }
[[ $failed -eq 0 ]] && echo "reproducible: every artifact identical"

# The verdict's roads, on copies of the two releases with one difference planted in each.
# shellcheck disable=SC2317 # called through expect, which shellcheck 0.9 does not follow
verdict_on() {  # verdict_on PUBLISHED REBUILT EXPECTED_STATUS TEXT: that status, and it says TEXT
  local status
  "$repo/packaging/verdict.py" --key "$keys/openpgp-public.asc" "$1" "$2" >"$scratch/verdict.log"
  status=$?
  if [[ $status != "$3" ]] || ! grep -qF -- "$4" "$scratch/verdict.log"; then
    cat "$scratch/verdict.log"
    return 1
  fi
}
copy() { rm -rf "${scratch:?}/$1" && cp -r "$2" "$scratch/$1" && echo "$scratch/$1"; }
flip_last_byte() {
  python3 -c 'import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[-1] ^= 1
open(sys.argv[1], "wb").write(data)' "$1"
}
edit_bom() {  # edit_bom FILE PYTHON: changes the bill of materials, loaded as bom
  python3 -c "import json, sys
bom = json.load(open(sys.argv[1]))
$2
json.dump(bom, open(sys.argv[1], 'w'), indent=2)" "$1"
}
deb=vestrill_${version}-${release}_amd64.deb msi=vestrill-$version-win32.msi
published=$(copy published "$first/build/dist") rebuilt=$(copy rebuilt "$second/build/dist")
expect "the verdict on the two releases: identical" \
  verdict_on "$published" "$rebuilt" 0 "identical to the published release"
flip_last_byte "$published/$deb"
expect "a published .deb changed after the release: DIFFERS, and named" \
  verdict_on "$published" "$rebuilt" 1 "the published $deb does not match the published SHA256SUMS"
(cd "$published" && awk '{ print $2 }' SHA256SUMS | xargs sha256sum -- >SHA256SUMS.new &&
   mv SHA256SUMS.new SHA256SUMS)
expect "... with SHA256SUMS made to match it: its signature fails, named" \
  verdict_on "$published" "$rebuilt" 1 "SHA256SUMS.asc is no good signature of SHA256SUMS"
published=$(copy published "$first/build/dist")
rm "$published/SHA256SUMS.asc"
expect "a published release without SHA256SUMS.asc, with a key given: DIFFERS, and said" \
  verdict_on "$published" "$rebuilt" 1 "the published release has no SHA256SUMS.asc to check"
published=$(copy published "$first/build/dist")
touch "$rebuilt/vestrill-extra.tar.gz"
expect "a rebuilt file that is not published: DIFFERS, and named" \
  verdict_on "$published" "$rebuilt" 1 "vestrill-extra.tar.gz was rebuilt but is not published"
rebuilt=$(copy rebuilt "$second/build/dist")
rm "$rebuilt/$deb"
expect "a published file that was not rebuilt: DIFFERS, and named" \
  verdict_on "$published" "$rebuilt" 1 "$deb is published but was not rebuilt"
rebuilt=$(copy rebuilt "$second/build/dist")
flip_last_byte "$rebuilt/$msi"
expect "a rebuilt installer that differs: DIFFERS, and named" \
  verdict_on "$published" "$rebuilt" 1 "the rebuilt $msi differs from the published one"
rebuilt=$(copy rebuilt "$second/build/dist")
edit_bom "$rebuilt/$bom" 'bom["metadata"]["tools"]["components"][0]["version"] += "+rebuilt"'
expect "a bill of materials that differs only in a tool's version: passes, and says so" \
  verdict_on "$published" "$rebuilt" 0 "differs only in the toolchain it records"
edit_bom "$rebuilt/$bom" 'bom["metadata"]["component"]["description"] += ", and more"'
expect "a bill of materials that differs beyond the toolchain: DIFFERS, and named" \
  verdict_on "$published" "$rebuilt" 1 "the rebuilt $bom differs from the published one, beyond the toolchain"
[[ $failed -eq 0 ]] && echo "reproducible: the verdict passes and fails where it should"
exit "$failed"

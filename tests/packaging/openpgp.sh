#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# OpenPGP signing as a release does it (scripts/sign-openpgp), with a throwaway key
# (tests/release/throwaway_keys.sh), on this build's rpm and on a file: the passphrase reaches
# no command line; signing twice, with the passphrase from a file or from the environment,
# gives the same bytes (RSA, at the source date); rpm -K and gpg --verify accept the signatures;
# and the signed rpm's signature, attached to the unsigned one (scripts/attach-rpm-signature),
# gives back the signed rpm byte for byte.
#
#   openpgp.sh SOURCE_DIR BUILD_DIR
set -u
# shellcheck source=tests/expect.sh
source "$(dirname "$(readlink -f "$0")")/../expect.sh"
source=$1 build=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-openpgp.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2

"$source/tests/release/throwaway_keys.sh" keys >/dev/null || { echo "FAIL: making the key"; exit 1; }
cpack -G RPM --config "$build/CPackConfig.cmake" -B packages >cpack.log 2>&1 ||
  { cat cpack.log; echo "FAIL: cpack"; exit 1; }
rpms=(packages/*.rpm)
cp "${rpms[0]}" unsigned.rpm
echo 'some release file' >file

export SOURCE_DATE_EPOCH=1797000000 VESTRILL_GPG_KEY
VESTRILL_GPG_KEY=$(cat keys/openpgp.fingerprint)
passphrase=$(cat keys/openpgp.pass)
for copy in from-file from-environment; do
  mkdir "$copy"
  cp unsigned.rpm "$copy/vestrill.rpm"
  cp file "$copy/file"
done
expect "signed with the passphrase from a file" \
  env VESTRILL_GPG_SECRET_KEY_FILE=keys/openpgp-secret.asc \
  VESTRILL_GPG_PASSPHRASE_FILE=keys/openpgp.pass strace -f -qq -s 512 -e trace=execve -o execs \
  "$source/scripts/sign-openpgp" from-file/vestrill.rpm from-file/file
expect "... with gpg and rpmsign among the programs run" grep -q rpmsign execs
expect "the passphrase on no command line" test "$(grep -cF "$passphrase" execs)" -eq 0
expect "signed with the passphrase from the environment" \
  env VESTRILL_GPG_SECRET_KEY_FILE=keys/openpgp-secret.asc VESTRILL_GPG_PASSPHRASE="$passphrase" \
  "$source/scripts/sign-openpgp" from-environment/vestrill.rpm from-environment/file
expect "the same rpm both times" cmp from-file/vestrill.rpm from-environment/vestrill.rpm
expect "the same signature of the file both times" cmp from-file/file.asc from-environment/file.asc
expect "the rpm was signed" test "$(cmp -s unsigned.rpm from-file/vestrill.rpm; echo $?)" -eq 1

mkdir -m 0700 user-gnupg
export GNUPGHOME=$scratch/user-gnupg
gpg --batch --quiet --import keys/openpgp-public.asc
expect "gpg --verify: a good signature" gpg --batch --verify from-file/file.asc from-file/file
rpm --dbpath "$scratch/rpmdb" --initdb
rpm --dbpath "$scratch/rpmdb" --import keys/openpgp-public.asc
expect "rpm -K: digests and signature OK" grep -q 'digests signatures OK' \
  <(rpm --dbpath "$scratch/rpmdb" -K from-file/vestrill.rpm)
gpgconf --kill gpg-agent

cp unsigned.rpm attached.rpm
expect "the signed rpm's signature attached to the unsigned rpm" \
  "$source/scripts/attach-rpm-signature" from-file/vestrill.rpm attached.rpm
expect "... gives the signed rpm" cmp from-file/vestrill.rpm attached.rpm
[[ $failed -eq 0 ]]

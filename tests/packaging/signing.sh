#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Authenticode signing as a release does it (scripts/sign-authenticode), of the exe and of the
# installer, with a throwaway CA and code-signing certificate (tests/release/throwaway_keys.sh):
# each signature verifies against the CA; the password reaches no command line; signing twice at
# one time gives the same bytes; the signed exe still runs and its manifest and version
# information still read back, and the signed installer still reads as one; and the signature,
# taken out of the signed file and attached to the unsigned one, gives back the signed file byte
# for byte, so a signed release can be checked against a rebuild.
#
#   signing.sh WINE_RUN SOURCE_DIR BUILD_DIR EXE RESOURCES_TEST
set -u
wine_run=$1 source=$2 build=$3 exe=$4 resources_test=$5
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-signing.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
# shellcheck source=tests/expect.sh
source "$source/tests/expect.sh"

"$source/tests/release/throwaway_keys.sh" keys || { echo "FAIL: making the certificates"; exit 1; }
password=$(cat keys/signer.pass)
cp "$exe" unsigned.exe
cpack -G External --config "$build/CPackConfig.cmake" -B "$scratch/out" >cpack.log 2>&1 ||
  { cat cpack.log; echo "FAIL: cpack -G External"; exit 1; }
cp out/vestrill-*-win32.msi unsigned.msi

# Any fixed signing time: the same file, certificate and time give the same signature.
export SOURCE_DATE_EPOCH=1797000000 VESTRILL_SIGN_PKCS12=$scratch/keys/signer.p12
sign() {  # sign FILE: with the password from a file, under strace, which records every command
  VESTRILL_SIGN_PASSWORD_FILE=$scratch/keys/signer.pass strace -f -qq -s 256 -e trace=execve \
    -o "$1.execs" "$source/scripts/sign-authenticode" "$1" && grep -q osslsigncode "$1.execs"
}
attach() {  # attach FILE SIGNATURE: the signature, or the signed file's, onto FILE
  VESTRILL_SIGNATURE=$2 VESTRILL_SIGN_CAFILE=$scratch/keys/ca.pem \
    "$source/scripts/sign-authenticode" "$1"
}
differ() { ! cmp -s "$1" "$2"; }
for kind in exe msi; do
  cp "unsigned.$kind" "signed.$kind"
  expect "$kind: signed with the password from a file" sign "signed.$kind"
  expect "$kind: the password is on no command line" \
    test -z "$(grep -F "$password" "signed.$kind.execs")"
  cp "unsigned.$kind" "signed-again.$kind"
  expect "$kind: signed with the password in the environment" \
    env VESTRILL_SIGN_PASSWORD="$password" "$source/scripts/sign-authenticode" "signed-again.$kind"
  expect "$kind: signing twice at one time gives the same bytes" \
    cmp "signed.$kind" "signed-again.$kind"
  expect "$kind: signing changed the file" differ "signed.$kind" "unsigned.$kind"
  expect "$kind: the signature verifies against the CA" \
    osslsigncode verify -CAfile keys/ca.pem -in "signed.$kind"

  # A published signature on a rebuild: the signed bytes again, from the signature that
  # osslsigncode takes out, and from the signed file itself.
  osslsigncode extract-signature -in "signed.$kind" -out "signature.$kind.p7" >/dev/null ||
    fail "$kind: extract-signature"
  cp "unsigned.$kind" "rebuilt.$kind"
  expect "$kind: the signature attached" attach "rebuilt.$kind" "$scratch/signature.$kind.p7"
  expect "$kind: ... gives the signed file" cmp "rebuilt.$kind" "signed.$kind"
  cp "unsigned.$kind" "rebuilt-from-file.$kind"
  expect "$kind: the signed file's own signature attached" \
    attach "rebuilt-from-file.$kind" "$scratch/signed.$kind"
  expect "$kind: ... gives the signed file" cmp "rebuilt-from-file.$kind" "signed.$kind"
done

# The signed exe runs as the unsigned one does, and Windows still reads its resources; the
# signed installer still holds the exe and its files.
expect "the signed exe runs as the unsigned one does" \
  env VESTRILL_CASES='^(no argument prints the usage|new directory created)$' \
    "$source/tests/process/cases.sh" windows "$wine_run" "$scratch/signed.exe"
expect "the signed exe's manifest and version information read back" \
  env VESTRILL_EXE="Z:${scratch//\//\\}\\signed.exe" "$wine_run" "$resources_test"
msiextract -C extracted signed.msi >/dev/null
expect "the signed installer still holds the exe" \
  cmp "extracted/Program Files/vestrill/vestrill.exe" "$exe"

[[ $failed -eq 0 ]]

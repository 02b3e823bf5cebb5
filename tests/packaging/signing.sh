#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Authenticode signing as a release does it (scripts/sign-exe), with a throwaway CA and
# code-signing certificate (tests/release/throwaway_keys.sh): the signature verifies against the
# CA; the password reaches no command line; the signed exe still runs and its manifest and
# version information still read back; and the signature, taken out of the signed exe and
# attached to the unsigned one, gives back the signed exe byte for byte, so a signed release can
# be checked against a rebuild.
#
#   signing.sh WINE_RUN SOURCE_DIR EXE RESOURCES_TEST
set -u
wine_run=$1 source=$2 exe=$3 resources_test=$4
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-signing.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
failed=0
fail() { echo "FAIL: $*"; failed=1; }
ok() { echo "ok: $*"; }

"$source/tests/release/throwaway_keys.sh" keys || { echo "FAIL: making the certificates"; exit 1; }
password=$(cat keys/signer.pass)

# Any fixed signing time: the same exe, certificate and time give the same signature.
export SOURCE_DATE_EPOCH=1797000000 VESTRILL_SIGN_PKCS12=$scratch/keys/signer.p12
cp "$exe" unsigned.exe
cp unsigned.exe signed.exe
VESTRILL_SIGN_PASSWORD_FILE=$scratch/keys/signer.pass strace -f -qq -s 256 -e trace=execve -o execs \
  "$source/scripts/sign-exe" signed.exe || fail "sign-exe with a password file"
grep -q osslsigncode execs || fail "strace saw no osslsigncode"
grep -qF "$password" execs && fail "the password is on a command line: $(grep -F "$password" execs)"
cp unsigned.exe signed-again.exe
VESTRILL_SIGN_PASSWORD=$password "$source/scripts/sign-exe" signed-again.exe ||
  fail "sign-exe with the password in the environment"
cmp -s signed.exe signed-again.exe || fail "signing twice at one time gave different bytes"
cmp -s signed.exe unsigned.exe && fail "the exe was not changed by signing"
[[ $failed -eq 0 ]] && ok "signed, with the password from a file or the environment, on no command line"

if osslsigncode verify -CAfile keys/ca.pem -in signed.exe >verify.log 2>&1; then
  ok "the signature verifies against the CA"
else
  cat verify.log
  fail "osslsigncode verify"
fi

# The signed exe runs as the unsigned one does, and Windows still reads its resources.
VESTRILL_CASES='^(no argument prints the usage|new directory created)$' \
  "$source/tests/process/cases.sh" windows "$wine_run" "$scratch/signed.exe" ||
  fail "the signed exe does not run as the unsigned one does"
if VESTRILL_EXE="Z:${scratch//\//\\}\\signed.exe" "$wine_run" "$resources_test" >resources.log 2>&1
then
  ok "the signed exe's manifest and version information read back"
else
  cat resources.log
  fail "resources of the signed exe"
fi

# A published signature on a rebuild: the signed bytes again.
osslsigncode extract-signature -in signed.exe -out signature.p7 >/dev/null ||
  fail "extract-signature"
cp unsigned.exe rebuilt.exe
VESTRILL_SIGNATURE=$scratch/signature.p7 VESTRILL_SIGN_CAFILE=$scratch/keys/ca.pem \
  "$source/scripts/sign-exe" rebuilt.exe || fail "sign-exe attaching the signature"
if cmp -s rebuilt.exe signed.exe; then
  ok "the signature attached to the unsigned exe gives the signed exe"
else
  fail "the signature attached to the unsigned exe does not give the signed exe"
fi
# ... also when sign-exe takes the signature out of the signed exe itself.
cp unsigned.exe rebuilt-from-exe.exe
VESTRILL_SIGNATURE=$scratch/signed.exe VESTRILL_SIGN_CAFILE=$scratch/keys/ca.pem \
  "$source/scripts/sign-exe" rebuilt-from-exe.exe || fail "sign-exe attaching the signed exe's"
if cmp -s rebuilt-from-exe.exe signed.exe; then
  ok "the signed exe's own signature, attached, gives the signed exe"
else
  fail "the signed exe's own signature, attached, does not give the signed exe"
fi

[[ $failed -eq 0 ]]

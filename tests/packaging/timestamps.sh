#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Authenticode signatures that outlive their certificates. A time-stamping authority of the
# test's own runs on loopback (tests/packaging/tsa.py, OpenSSL's ts behind a small HTTP server,
# its clock in 2020); a code-signing certificate valid in 2020 alone (throwaway_keys.sh) signs
# the exe through scripts/sign-authenticode, as a release does, once with a timestamp from the
# authority (VESTRILL_SIGN_TIMESTAMP_URL) and once without, both in 2020. Checked today, as its
# users check it, after the certificate has expired:
# - the timestamped signature still verifies: it was made while the certificate was valid;
# - the one without a timestamp does not;
# - a rebuild still attaches either, timestamp and all, and gives the signed file back byte for
#   byte: the chain is checked as of the signing time, not today.
#
#   timestamps.sh SOURCE_DIR EXE
set -u
source=$(readlink -f "$1") exe=$(readlink -f "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-timestamps.XXXXXX")
authority=''
# faketime runs the authority as a child of its own: both are stopped.
trap '[[ -n $authority ]] && pkill -P "$authority"; kill "$authority" 2>/dev/null; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 2
# shellcheck source=tests/expect.sh
source "$source/tests/expect.sh"

"$source/tests/release/throwaway_keys.sh" keys || { echo "FAIL: making the certificates"; exit 1; }
in_2020='2020-06-01 12:00:00'
mkdir authority
# faketime reads the time in the local time zone; the checks below read it in UTC.
TZ=UTC faketime -f "$in_2020" "$source/tests/packaging/tsa.py" keys/tsa.pem keys/tsa.key keys/ca.pem \
  "$scratch/authority" >authority/port &
authority=$!
until [[ -s authority/port ]]; do sleep 0.05; done
url=http://127.0.0.1:$(cat authority/port)

# Signed in 2020, by the certificate of 2020, as a release of then would be.
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(date -u -d "$in_2020" +%s)
sign() {  # sign FILE [TIMESTAMP_URL]
  cp "$exe" "$1"
  VESTRILL_SIGN_PKCS12=$scratch/keys/expired.p12 VESTRILL_SIGN_PASSWORD_FILE=$scratch/keys/signer.pass \
    VESTRILL_SIGN_TIMESTAMP_URL=${2:-} "$source/scripts/sign-authenticode" "$1"
}
expect "signed in 2020 with a timestamp" sign stamped.exe "$url"
expect "signed in 2020 without one" sign unstamped.exe
expect "the certificate has expired since" \
  eval "! openssl x509 -in keys/expired.pem -noout -checkend 0 >/dev/null"

# As users check it, today.
verify() { osslsigncode verify -CAfile keys/ca.pem -TSA-CAfile keys/ca.pem -in "$1"; }
expect "today, the timestamped signature verifies" verify stamped.exe
expect "... made within the certificate's validity" \
  grep -Eq '(Timestamp time|The signature is timestamped): Jun  1 12:00:0[0-9] 2020' \
    <(verify stamped.exe)  # osslsigncode 2.9 and 2.5 (Debian 12's) say it so
expect "today, the signature without a timestamp does not" eval "! verify unstamped.exe >/dev/null"

# A rebuild attaches the published signature, timestamp and all.
for signed in stamped unstamped; do
  cp "$exe" "rebuilt-$signed.exe"
  expect "a rebuild takes the $signed signature, the certificate expired" \
    env VESTRILL_SIGNATURE="$scratch/$signed.exe" VESTRILL_SIGN_CAFILE="$scratch/keys/ca.pem" \
      "$source/scripts/sign-authenticode" "rebuilt-$signed.exe"
  expect "... and gives the $signed file byte for byte" cmp "rebuilt-$signed.exe" "$signed.exe"
done

[[ $failed -eq 0 ]] && echo "timestamped signatures outlive their certificates; rebuilds match"
[[ $failed -eq 0 ]]

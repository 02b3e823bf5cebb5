#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Makes the keys that a signed release needs, for tests only, in DIR:
# - ca.pem, a certificate authority, and signer.p12, a code-signing certificate it issued with
#   its key (PKCS#12), whose password is in signer.pass; both valid from 2020 to 2047, so that
#   any source date falls within (a signature is checked as of its signing time);
# - expired.p12, a code-signing certificate of the same CA that was valid in 2020 alone, with
#   the same password; and tsa.pem with tsa.key, a time-stamping authority's certificate
#   (2020 to 2047), for the tests of signatures that outlive their certificates;
# - an OpenPGP signing key (RSA), made on 2020-01-01, so that it is older than any source date
#   (gpg refuses a key from its signing time's future): openpgp-secret.asc, its secret key,
#   protected by the passphrase in openpgp.pass; openpgp-public.asc; openpgp.fingerprint.
# The passwords hold spaces and are meant to show up if they ever reach a command line.
#
#   throwaway_keys.sh DIR
set -euo pipefail
dir=$(mkdir -p "$1" && cd "$1" && pwd)
cd "$dir"
chmod 0700 "$dir"

cat >openssl.cnf <<'EOF'
[req]
distinguished_name = name
prompt = no
[name]
CN = vestrill throwaway test
[ca]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[tsa]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature, nonRepudiation
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
printf '%s' 'not on any command line 7f3a' >signer.pass
in_2020=(faketime '2020-01-01 00:00:00')
# issue NAME SUBJECT DAYS EXTENSIONS: NAME.key and NAME.pem, issued by the CA on 2020-01-01.
issue() {
  openssl req -new -newkey rsa:2048 -noenc -keyout "$1.key" -out "$1.csr" -config openssl.cnf \
    -subj "/CN=$2" &&
  "${in_2020[@]}" openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
    -out "$1.pem" -days "$3" -extfile openssl.cnf -extensions "$4"
}
{
  "${in_2020[@]}" openssl req -x509 -newkey rsa:2048 -noenc -keyout ca.key -out ca.pem \
    -days 10000 -config openssl.cnf -extensions ca -subj '/CN=vestrill throwaway CA' &&
  issue signer 'vestrill throwaway signer' 10000 signer &&
  openssl pkcs12 -export -in signer.pem -inkey signer.key -certfile ca.pem -out signer.p12 \
    -passout file:signer.pass &&
  issue expired 'vestrill throwaway signer of 2020' 366 signer &&
  openssl pkcs12 -export -in expired.pem -inkey expired.key -certfile ca.pem -out expired.p12 \
    -passout file:signer.pass &&
  issue tsa 'vestrill throwaway time-stamping authority' 10000 tsa
} >openssl.log 2>&1 || { cat openssl.log; exit 1; }

printf '%s' 'an openpgp passphrase 2c9e' >openpgp.pass
export GNUPGHOME=$dir/gnupg
mkdir -m 0700 "$GNUPGHOME"
trap 'gpgconf --kill gpg-agent' EXIT
gpg_batch=(gpg --batch --quiet --pinentry-mode loopback --passphrase-file openpgp.pass)
{
  "${gpg_batch[@]}" --faked-system-time '20200101T000000!' \
    --quick-gen-key 'vestrill throwaway release key <release@vestrill.invalid>' rsa3072 sign never
  gpg --with-colons --list-secret-keys | awk -F: '$1 == "fpr" { print $10; exit }' \
    >openpgp.fingerprint
  "${gpg_batch[@]}" --armor --export-secret-keys "$(cat openpgp.fingerprint)" >openpgp-secret.asc
  gpg --armor --export "$(cat openpgp.fingerprint)" >openpgp-public.asc
} >gpg.log 2>&1 || { cat gpg.log; exit 1; }

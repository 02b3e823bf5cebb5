#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""A rebuild's verdict on a published release: whether the rebuild gives the published bytes.

    verdict.py [--key PUBLIC_KEY] PUBLISHED REBUILT

PUBLISHED holds the release's files as published, SHA256SUMS among them; REBUILT the rebuild's
(build/dist). In order, each failure named:

1. every file that the published SHA256SUMS lists is in PUBLISHED and matches its sum (a
   published file that was changed after the release is named);
2. with --key, SHA256SUMS.asc is a good signature of SHA256SUMS by that OpenPGP key (checked
   in a keyring that holds that key alone);
3. every rebuilt file has its published sum, and no file is missing on either side; each that
   differs is named.

A rebuild with other versions of the tools writes another bill of materials, which records
them, even when every package is the same: when the bill of materials is the one file that
differs, and it differs only in its tools (sbom.py), the verdict says so and passes.
Exits 0 when the rebuild is the published release, 1 otherwise.
"""
import hashlib
import os
import subprocess
import sys
import tempfile

# sbom.py, beside this; no bytecode is written into the sources.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sbom  # noqa: E402


def sha256(path):
    with open(path, "rb") as data:
        return hashlib.sha256(data.read()).hexdigest()


def published_sums(folder):
    sums = {}
    with open(os.path.join(folder, "SHA256SUMS"), encoding="utf-8") as lines:
        for line in lines:
            digest, name = line.rstrip("\n").split(maxsplit=1)
            sums[name.lstrip("*")] = digest
    return sums


def signed_by(key, folder):
    """Whether SHA256SUMS.asc is a good signature of SHA256SUMS by the key in KEY."""
    with tempfile.TemporaryDirectory() as home:
        gpg = ["gpg", "--homedir", home, "--batch", "--quiet"]
        subprocess.run(gpg + ["--import", key], check=True, stderr=subprocess.DEVNULL)
        fingerprints = subprocess.run(gpg + ["--with-colons", "--list-keys"], check=True,
                                      stdout=subprocess.PIPE, text=True).stdout
        primary = [line.split(":")[9] for line in fingerprints.splitlines()
                   if line.startswith("fpr:")][:1]
        status = subprocess.run(gpg + ["--status-fd", "1", "--verify",
                                       os.path.join(folder, "SHA256SUMS.asc"),
                                       os.path.join(folder, "SHA256SUMS")],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"],
                       stderr=subprocess.DEVNULL)
    # VALIDSIG's last field is the primary key's fingerprint.
    return status.returncode == 0 and any(
        line.startswith("[GNUPG:] VALIDSIG ") and line.split()[-1] in primary
        for line in status.stdout.splitlines())


def verdict(published, rebuilt, key=None):
    failures = []
    sums = published_sums(published)

    for name, digest in sorted(sums.items()):
        path = os.path.join(published, name)
        if not os.path.exists(path):
            failures.append(f"{name} is in the published SHA256SUMS but not in {published}")
        elif sha256(path) != digest:
            failures.append(f"the published {name} does not match the published SHA256SUMS")

    if key is None:
        print("verdict: SHA256SUMS.asc not checked: no release key given")
    elif not os.path.exists(os.path.join(published, "SHA256SUMS.asc")):
        failures.append("the published release has no SHA256SUMS.asc to check")
    elif signed_by(key, published):
        print(f"verdict: SHA256SUMS.asc is a good signature by the key in {key}")
    else:
        failures.append(f"SHA256SUMS.asc is no good signature of SHA256SUMS by the key in {key}")

    # Another toolchain may give other bytes: say which tools differ before the bytes are
    # compared. The bill of materials records them, so it differs even when nothing else does.
    bills = [name for name in sums if name.endswith(".cdx.json")]
    toolchain_only = False
    if bills and all(os.path.exists(os.path.join(f, bills[0])) for f in (published, rebuilt)):
        tools, toolchain_only = sbom.toolchain_differences(os.path.join(published, bills[0]),
                                                           os.path.join(rebuilt, bills[0]))
        if tools:
            print("verdict: tools that differ from the published release's, so bytes may differ:")
            print("\n".join(tools))
        else:
            print("verdict: the same toolchain as the published release's")

    made = {name for name in os.listdir(rebuilt)
            if name not in ("SHA256SUMS", "SHA256SUMS.asc")}
    differing = sorted(name for name in sums.keys() & made
                       if sha256(os.path.join(rebuilt, name)) != sums[name])
    for name in sorted(sums.keys() - made):
        failures.append(f"{name} is published but was not rebuilt")
    for name in sorted(made - sums.keys()):
        failures.append(f"{name} was rebuilt but is not published")
    for name in differing:
        if name in bills and toolchain_only:
            continue
        failures.append(f"the rebuilt {name} differs from the published one"
                        + (", beyond the toolchain it records" if name in bills else ""))

    for failure in failures:
        print(f"verdict: FAILED: {failure}")
    if failures:
        print(f"verdict: DIFFERS from the published release in {published}")
        return 1
    if differing:
        print(f"verdict: every package is identical to the published release's in {published};")
        print("verdict: the bill of materials differs only in the toolchain it records (above)")
    else:
        print(f"verdict: identical to the published release in {published}")
    return 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    key = None
    if arguments[:1] == ["--key"]:
        key, arguments = arguments[1], arguments[2:]
    if len(arguments) != 2:
        sys.exit(__doc__)
    sys.exit(verdict(*arguments, key=key))

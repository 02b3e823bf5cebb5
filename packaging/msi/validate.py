#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""Checks a Windows installer's database by the Windows Installer's own rules that the database
alone can show (the ICE rules, where one applies, by number), and by what this installer
promises. Windows' own validator needs Windows and the SDK's darice.cub; this reads the
database with msitools (msiinfo) and its cabinet with gcab.

    validate.py INSTALLER    prints each rule, ok or FAILED with why; exits 1 on a failure
    validate.py --version FILE   prints a Windows program's version and language, from its
                                 version resource ("1.0.0.0 1033")

The rules:
- ICE03: every file and folder name is a short (8.3) name, or "short|long" with both valid;
  every GUID is a valid one in upper case.
- ICE08: no two components share a GUID.
- ICE18 and ICE19: each component's key path is a file or a registry value of its own.
- ICE21: every component belongs to a feature.
- ICE60: a file with a version has a language.
- ICE61: the Upgrade table's properties are public and secure.
- ICE82: no two actions of a sequence share a number.
- Summary information: the Intel platform and a language, an installer schema of 2.0 or
  later, compressed files, a package code that is a GUID.
- File against the cabinet: the cabinet holds each file of the File table by its key, of its
  size, and nothing else; the Media table reaches its last sequence number.
- MsiFileHash against the files: every unversioned file has the MD5 of its bytes, and no
  versioned file has one (the Windows Installer compares versions, not hashes, for those).
- Versions: each Windows program's row gives the version and language of its version
  resource: unversioned, an upgrade or a repair would compare it by date instead.
- Per machine, or refused: ALLUSERS is 1, and a launch condition refuses MSIINSTALLPERUSER.
- Upgrades roll back: RemoveExistingProducts comes after InstallInitialize and before
  InstallFinalize, so that a failed upgrade leaves the old version.
- Programs and Features: ARPINSTALLLOCATION is set from INSTALLDIR, after CostFinalize.
- PATH: its entry keeps what PATH held ([~] first), and is a feature of its own, which an
  administrator can leave out.
"""
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile

GUID = re.compile(r"^\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}$")
SHORT_INVALID = set('\\/:*?"<>|+,;=[] ')
LONG_INVALID = set('\\/:*?"<>|')


def pe_version(data):
    """The file version and language of a PE file's version resource, or None."""
    if data[:2] != b"MZ":
        return None
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        return None
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
    table = optional + optional_size
    # Each section: its size in memory, its address, its size and place in the file.
    spans = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for size, address, _, raw in spans:
            if address <= rva < address + max(size, 1):
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} is in no section")

    base = offset(resource_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<12xHH", data, directory)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            yield name, target

    for type_id, type_target in entries(base):
        if type_id != 16 or not type_target & 0x80000000:  # RT_VERSION
            continue
        for _, name_target in entries(base + (type_target & 0x7FFFFFFF)):
            for language, data_target in entries(base + (name_target & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, base + data_target)
                blob = data[offset(rva):offset(rva) + size]
                fixed = blob.find(struct.pack("<I", 0xFEEF04BD))
                if fixed < 0:
                    return None
                high, low = struct.unpack_from("<II", blob, fixed + 8)
                version = f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
                return version, str(language)
    return None


class Installer:
    def __init__(self, path):
        self.path = path
        self.tables = {}

    def table(self, name):
        """The rows of a table, each a dict by column; none when the table is absent."""
        if name not in self.tables:
            found = subprocess.run(["msiinfo", "export", self.path, name], capture_output=True,
                                   text=True)
            lines = found.stdout.split("\r\n" if "\r\n" in found.stdout else "\n")
            if found.returncode != 0 or len(lines) < 3:
                self.tables[name] = []
            else:
                columns = lines[0].split("\t")
                self.tables[name] = [dict(zip(columns, line.split("\t")))
                                     for line in lines[3:] if line]
        return self.tables[name]

    def property(self, name):
        return next((row["Value"] for row in self.table("Property")
                     if row["Property"] == name), None)

    def summary(self):
        said = subprocess.run(["msiinfo", "suminfo", self.path], capture_output=True,
                              text=True, check=True).stdout
        return dict(line.split(": ", 1) for line in said.splitlines() if ": " in line)

    def cabinet(self, folder):
        """The files of the embedded cabinet, by name: {name: bytes}."""
        media = self.table("Media")
        name = media[0]["Cabinet"].lstrip("#") if media else ""
        cab = os.path.join(folder, "files.cab")
        with open(cab, "wb") as out:
            subprocess.run(["msiinfo", "extract", self.path, name], stdout=out, check=True)
        extracted = os.path.join(folder, "files")
        os.makedirs(extracted)
        subprocess.run(["gcab", "-x", "-C", extracted, cab], check=True,
                       stdout=subprocess.DEVNULL)
        found = {}
        for entry in os.listdir(extracted):
            with open(os.path.join(extracted, entry), "rb") as data:
                found[entry] = data.read()
        return found


def valid_name(name, short):
    if not name or set(name) & (SHORT_INVALID if short else LONG_INVALID):
        return False
    if not short:
        return True
    base, _, extension = name.partition(".")
    return 0 < len(base) <= 8 and len(extension) <= 3 and "." not in extension


def name_problems(value):
    problems = []
    for part in value.split(":"):  # a folder's target and source names
        if part in (".", "SourceDir"):
            continue
        short, _, long = part.partition("|")
        if not valid_name(short, True):
            problems.append(f"{part!r} has no valid short name")
        if long and not valid_name(long, False):
            problems.append(f"{part!r} has no valid long name")
    return problems


def rules(msi, cabinet):
    files = msi.table("File")
    components = msi.table("Component")
    registry = {row["Registry"]: row for row in msi.table("Registry")}
    hashes = {row["File_"]: row for row in msi.table("MsiFileHash")}
    sequence = {row["Action"]: int(row["Sequence"])
                for row in msi.table("InstallExecuteSequence") if row["Sequence"]}
    features = {}  # each component's features
    for row in msi.table("FeatureComponents"):
        features.setdefault(row["Component_"], set()).add(row["Feature_"])

    problems = []
    for row in files:
        problems += [f"File {row['File']}: {p}" for p in name_problems(row["FileName"])]
    for row in msi.table("Directory"):
        problems += [f"Directory {row['Directory']}: {p}" for p in name_problems(row["DefaultDir"])]
    guids = [("ProductCode", msi.property("ProductCode")), ("UpgradeCode", msi.property("UpgradeCode"))]
    guids += [(f"Component {row['Component']}", row["ComponentId"]) for row in components]
    problems += [f"{what}: {value!r} is not a GUID in upper case" for what, value in guids
                 if not GUID.match(value or "")]
    yield "ICE03: names and GUIDs", problems

    seen, problems = {}, []
    for row in components:
        if row["ComponentId"] in seen:
            problems.append(f"{row['Component']} has the GUID of {seen[row['ComponentId']]}")
        seen[row["ComponentId"]] = row["Component"]
    yield "ICE08: a GUID each", problems

    problems = []
    owners = {row["File"]: row["Component_"] for row in files}
    for row in components:
        key, by_registry = row["KeyPath"], int(row["Attributes"] or 0) & 4
        if not key:
            continue
        owner = (registry.get(key, {}).get("Component_") if by_registry else owners.get(key))
        if owner != row["Component"]:
            what = "registry value" if by_registry else "file"
            problems.append(f"{row['Component']}'s key path {key} is no {what} of its own")
    yield "ICE18, ICE19: key paths", problems

    yield "ICE21: every component in a feature", [
        f"{row['Component']} is in no feature" for row in components
        if row["Component"] not in features]

    yield "ICE60: a version, a language", [
        f"{row['File']} has a version and no language" for row in files
        if row["Version"] and not row["Language"]]

    secure = set((msi.property("SecureCustomProperties") or "").split(";"))
    yield "ICE61: upgrade properties public and secure", [
        f"{row['ActionProperty']} is not public and secure" for row in msi.table("Upgrade")
        if row["ActionProperty"] != row["ActionProperty"].upper()
        or row["ActionProperty"] not in secure]

    problems = []
    for table in ("InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence"):
        numbers = {}
        for row in msi.table(table):
            if row["Sequence"] and int(row["Sequence"]) > 0:
                if row["Sequence"] in numbers:
                    problems.append(f"{table}: {row['Action']} and {numbers[row['Sequence']]} "
                                    f"share {row['Sequence']}")
                numbers[row["Sequence"]] = row["Action"]
    yield "ICE82: sequence numbers", problems

    summary, problems = msi.summary(), []
    if not re.fullmatch(r"Intel;[0-9]+", summary.get("Template", "")):
        problems.append(f"template {summary.get('Template')!r}, not Intel;LANGUAGE")
    if int(summary.get("Version", "0").split()[0]) < 200:
        problems.append(f"installer schema {summary.get('Version')}, before 2.0")
    if not int(summary.get("Source", "0").split()[0]) & 2:
        problems.append("files not marked compressed")
    if not GUID.match(summary.get("Revision number (UUID)", "")):
        problems.append("the package code is not a GUID")
    yield "summary information", problems

    problems = []
    by_key = {row["File"]: row for row in files}
    for key in sorted(set(by_key) - set(cabinet)):
        problems.append(f"{key} is not in the cabinet")
    for key in sorted(set(cabinet) - set(by_key)):
        problems.append(f"the cabinet holds {key}, which no File row names")
    for key in sorted(set(by_key) & set(cabinet)):
        if int(by_key[key]["FileSize"]) != len(cabinet[key]):
            problems.append(f"{key}: {by_key[key]['FileSize']} bytes in the File table, "
                            f"{len(cabinet[key])} in the cabinet")
    last = max((int(row["Sequence"]) for row in files), default=0)
    if not any(int(row["LastSequence"]) >= last for row in msi.table("Media")):
        problems.append(f"no Media row reaches sequence {last}")
    yield "File against the cabinet", problems

    problems = []
    for row in files:
        key = row["File"]
        if row["Version"]:
            if key in hashes:
                problems.append(f"{key} has a version and an MsiFileHash row")
            continue
        if key not in hashes:
            problems.append(f"{key}, unversioned, has no MsiFileHash row")
        elif key in cabinet:
            parts = list(struct.unpack("<4i", hashlib.md5(cabinet[key]).digest()))
            listed = [int(hashes[key][f"HashPart{i}"]) for i in range(1, 5)]
            if parts != listed:
                problems.append(f"{key}: MsiFileHash is not the MD5 of its bytes")
    yield "MsiFileHash against the files", problems

    problems = []
    for row in files:
        found = pe_version(cabinet.get(row["File"], b""))
        if found is None:
            if row["Version"]:
                problems.append(f"{row['File']} has version {row['Version']}, but no version "
                                f"resource")
        elif (row["Version"], row["Language"]) != found:
            problems.append(f"{row['File']}: {row['Version'] or 'no version'}, language "
                            f"{row['Language'] or 'none'}; its resource says {found[0]}, "
                            f"language {found[1]}")
    yield "versions of the programs", problems

    conditions = [row["Condition"] for row in msi.table("LaunchCondition")]
    problems = []
    if msi.property("ALLUSERS") != "1":
        problems.append(f"ALLUSERS is {msi.property('ALLUSERS')!r}, not 1")
    if not any("MSIINSTALLPERUSER" in condition and "ALLUSERS" in condition
               for condition in conditions):
        problems.append("no launch condition refuses MSIINSTALLPERUSER")
    yield "per machine, or refused", problems

    problems = []
    for action in ("RemoveExistingProducts", "InstallInitialize", "InstallFinalize"):
        if action not in sequence:
            problems.append(f"no {action}")
    if not problems and not (sequence["InstallInitialize"] < sequence["RemoveExistingProducts"]
                             < sequence["InstallFinalize"]):
        problems.append(f"RemoveExistingProducts at {sequence['RemoveExistingProducts']}, not "
                        f"between InstallInitialize and InstallFinalize")
    yield "upgrades roll back", problems

    setters = [row for row in msi.table("CustomAction") if row["Source"] == "ARPINSTALLLOCATION"
               and int(row["Type"]) & 0x3F == 51 and row["Target"] == "[INSTALLDIR]"]
    problems = []
    if not setters:
        problems.append("no custom action sets ARPINSTALLLOCATION to [INSTALLDIR]")
    elif not sequence.get(setters[0]["Action"], 0) > sequence.get("CostFinalize", 1 << 30):
        problems.append(f"{setters[0]['Action']} does not run after CostFinalize")
    yield "Programs and Features: InstallLocation", problems

    problems = []
    paths = [row for row in msi.table("Environment") if row["Name"].endswith("PATH")]
    program = owners.get("vestrill.exe")
    if len(paths) != 1:
        problems.append(f"{len(paths)} PATH entries, not 1")
    for row in paths:
        if not row["Value"].startswith("[~];"):
            problems.append(f"PATH becomes {row['Value']!r}, dropping what it held")
        if features.get(row["Component_"], set()) & features.get(program, set()):
            problems.append("the PATH entry shares the program's feature: it cannot be left out")
    yield "PATH, kept, and a feature of its own", problems


def main(path):
    msi = Installer(path)
    with tempfile.TemporaryDirectory() as folder:
        cabinet = msi.cabinet(folder)
    failed = 0
    for rule, problems in rules(msi, cabinet):
        if problems:
            failed += 1
            print(f"FAILED: {rule}")
            for problem in problems:
                print(f"    {problem}")
        else:
            print(f"ok: {rule}")
    return 1 if failed else 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--version"] and len(sys.argv) == 3:
        with open(sys.argv[2], "rb") as program:
            found = pe_version(program.read())
        if found is None:
            sys.exit(f"validate: {sys.argv[2]} has no version resource")
        print(*found)
    elif len(sys.argv) == 2:
        sys.exit(main(sys.argv[1]))
    else:
        sys.exit(__doc__)

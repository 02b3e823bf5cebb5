#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""Writes a release's bill of materials, a CycloneDX 1.5 JSON document.

    sbom.py OUTPUT DIST BUILD...

DIST holds the release's packages as users download them (the rpms signed); each BUILD is a
release build tree, with the programs it made (vestrill, and on Linux vestrill-login), their
linker maps (-Map: every file that went into a program, and the libraries it loads) and its
CMake cache (the compilers). Everything in the document is read from those
and from the Debian packages that made them, nothing is written by hand:

- metadata: the source date as its time; vestrill itself (MIT); and, as its tools, the
  toolchain on record: every Debian package that built the release, at its exact version;
- a component for each package file, by name and SHA-256, holding the programs it carries;
- a component for each Debian package whose files were linked into a program (musl, the
  mingw-w64 runtime, libgcc, GCC's C++ library, the C library's start files), with its
  version and the licences its copyright file names, and one for each whose libraries a
  program loads at run time (the C library, libxcrypt);
- dependencies: each program on what was linked into it and what it loads.

The serial number is derived from the content, so one release always gives the same document.
toolchain_differences compares two (packaging/verdict.py): a rebuild with another toolchain
writes another document even when every package is the same.
"""
import datetime
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import uuid
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The tools that make a release's bytes beside the compilers (scripts/release, CPack, the
# packages' normalisation and the signatures).
HOST_TOOLS = ["cmake", "rpmbuild", "rpmsign", "dpkg-deb", "gzip", "tar", "strip-nondeterminism",
              "osslsigncode", "gpg", "wixl", "msibuild", "faketime"]
# ELF e_machine, or PE for the exe: which build a shipped binary came from.
ELF_MACHINES = {0x3E: "x86_64", 0xB7: "aarch64", 0x03: "i386"}


def run(*command, stdin=None):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, input=stdin).stdout


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def machine(data):
    if data[:4] == b"\x7fELF":
        return ELF_MACHINES.get(int.from_bytes(data[18:20], "little"), "elf")
    if data[:2] == b"MZ":
        return "pe-i386"
    return None


# The programs that a Linux package carries, by the end of their paths inside.
LINUX_PROGRAMS = ("bin/vestrill", "libexec/vestrill/vestrill-login")


def shipped_binaries(path):
    """The programs that a package carries: [(their name, their path inside, their bytes)]."""
    name = os.path.basename(path)
    if name.endswith(".msi"):
        with tempfile.TemporaryDirectory() as folder:
            run("msiextract", "-C", folder, path)
            for directory, _, entries in os.walk(folder):
                if "vestrill.exe" in entries:
                    with open(os.path.join(directory, "vestrill.exe"), "rb") as program:
                        inside = os.path.relpath(os.path.join(directory, "vestrill.exe"), folder)
                        return [("vestrill", inside, program.read())]
        raise LookupError(f"no vestrill.exe in {name}")
    if name.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            member = next(m for m in archive.namelist() if m.endswith("/vestrill.exe"))
            return [("vestrill", member, archive.read(member))]
    if name.endswith(".deb"):
        tar = run("dpkg-deb", "--fsys-tarfile", path)
    elif name.endswith(".rpm"):
        with open(path, "rb") as package:
            tar = run("rpm2archive", "-", stdin=package.read())
    else:
        with open(path, "rb") as package:
            tar = package.read()
    found = []
    with tarfile.open(fileobj=io.BytesIO(tar)) as archive:
        for program in LINUX_PROGRAMS:
            member = next(m for m in archive.getmembers() if m.name.endswith(program))
            found.append((os.path.basename(program), member.name.lstrip("."),
                          archive.extractfile(member).read()))
    return found


def debian_package(path):
    """The installed Debian package (name, architecture) that owns a file, or None."""
    candidates = [path, os.path.realpath(path)]
    for candidate in list(candidates):
        # Debian 12 registers some files under /bin or /lib that live in /usr/bin or /usr/lib.
        match = re.match(r"^/usr(/(?:s?bin|lib)/.*)", candidate)
        candidates.append(match.group(1) if match else "/usr" + candidate)
    for candidate in candidates:
        found = subprocess.run(["dpkg-query", "-S", candidate], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True).stdout
        for line in found.splitlines():
            owners, _, owned = line.partition(": ")
            if owned == candidate and "diversion" not in owners:
                name, _, architecture = owners.split(", ")[0].partition(":")
                if not architecture:
                    architecture = run("dpkg-query", "-W", "-f", "${Architecture}",
                                       name).decode()
                return name, architecture
    return None


def package_facts(name, architecture):
    fields = run("dpkg-query", "-W", "-f", "${Version}\\n${Source}",
                 f"{name}:{architecture}").decode().split("\n")
    version, source = fields[0], (fields[1].split(" ")[0] or name)
    return version, source


def licences(name):
    """The licences that a Debian package's copyright file names: in Debian's machine-readable
    format, each License field's name; otherwise the whole file, as the licence's text."""
    path = f"/usr/share/doc/{name}/copyright"
    with open(path, encoding="utf-8", errors="replace") as copyright_file:
        text = copyright_file.read()
    if text.startswith("Format:"):
        names = sorted({m.strip() for m in re.findall(r"^License:(.*)$", text, re.M)})
        return [{"license": {"name": n}} for n in names]
    return [{"license": {"name": f"Debian's copyright file of {name}",
                         "text": {"contentType": "text/plain", "content": text}}}]


def purl(name, version, architecture, distribution):
    quote = lambda text: re.sub(r"[^A-Za-z0-9.\-_~]", lambda c: f"%{ord(c.group()):02X}", text)
    return (f"pkg:deb/debian/{quote(name)}@{quote(version)}"
            f"?arch={architecture}&distro={distribution}")


def sonames(path, tag):
    """The names in an ELF file's dynamic section entries of TAG (NEEDED, SONAME)."""
    found = subprocess.run(["readelf", "-dW", path], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True).stdout
    return re.findall(rf"\({tag}\)\s+.*\[(.*)\]", found)


def linked_files(map_path, binary):
    """The files that a GNU ld map says went into BINARY (archives that gave a member, and
    objects loaded whole), and the shared libraries that it loads at run time: those of the
    map's whose names the binary needs (--as-needed drops the others)."""
    with open(map_path, encoding="utf-8", errors="replace") as map_file:
        text = map_file.read()
    included = text.split("Archive member included", 1)[-1]
    included = re.split(r"^(?:Discarded input sections|Allocating common symbols|"
                        r"Memory Configuration)", included, maxsplit=1, flags=re.M)[0]
    files = set(re.findall(r"^(/[^(\s]+)\(", included, re.M))
    loaded = re.findall(r"^LOAD (/\S+)$", text, re.M)
    files |= {p for p in loaded if p.endswith(".o")}
    needed = set(sonames(binary, "NEEDED"))
    shared = {os.path.realpath(p) for p in loaded if re.search(r"\.so(\.[0-9]+)*$", p)}
    shared = {p for p in shared if set(sonames(p, "SONAME")) & needed}
    return sorted(files), sorted(shared)


def build_tools(build):
    """The compiler and its helpers that a build used, as CMake found them."""
    entries = {}
    for directory, _, names in os.walk(os.path.join(build, "CMakeFiles")):
        for name in names:
            if re.fullmatch(r"CMake(CXX|RC)Compiler\.cmake", name):
                with open(os.path.join(directory, name), encoding="utf-8") as settings:
                    entries.update(re.findall(r'^set\((CMAKE_[A-Z_]+) "([^"]+)"\)$',
                                              settings.read(), re.M))
    tools = [entries[k] for k in ("CMAKE_CXX_COMPILER", "CMAKE_AR", "CMAKE_RANLIB",
                                  "CMAKE_LINKER", "CMAKE_RC_COMPILER") if k in entries]
    tools = [t if os.path.isabs(t) else shutil.which(t) or t for t in tools]
    compiler = entries["CMAKE_CXX_COMPILER"]
    for program in ("cc1plus", "collect2", "as", "ld"):
        found = run(compiler, f"-print-prog-name={program}").decode().strip()
        tools.append(found if os.path.isabs(found) else shutil.which(found) or found)
    return tools


def main(output, dist, builds):
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])
    with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as license_file:
        copyright_line = next(l.strip() for l in license_file if l.startswith("Copyright "))
    version = re.search(r"project\(vestrill VERSION ([0-9.]+)",
                        open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8").read())[1]
    distribution = run("sh", "-c", ". /etc/os-release && echo $VERSION_CODENAME").decode().strip()

    def library(owner, how):
        name, architecture = owner
        package_version, source = package_facts(name, architecture)
        return {"type": "library", "bom-ref": f"deb:{name}:{architecture}", "name": name,
                "version": package_version,
                "description": f"Debian's {name} ({architecture}), of the source package "
                               f"{source}, {how}",
                "licenses": licences(name),
                "purl": purl(name, package_version, architecture, distribution)}

    # What went into each build's programs, and what they load, by the Debian packages that
    # own it.
    linked = {}
    libraries = {}
    toolchain = set()
    for build in builds:
        programs = ["vestrill.exe"] if os.path.exists(os.path.join(build, "vestrill.exe")) \
            else ["vestrill", "vestrill-login"]
        for program_name in programs:
            binary = os.path.join(build, program_name)
            with open(binary, "rb") as program:
                kind = machine(program.read(64))
            static, shared = linked_files(os.path.join(
                build, program_name.replace(".exe", "") + ".map"), binary)
            owners = {}
            for how, paths in (("linked statically", static),
                               ("loaded at run time", shared)):
                for path in paths:
                    owner = debian_package(path)
                    if owner is None:
                        sys.exit(f"sbom: no Debian package owns {path}, linked into {binary}")
                    owners.setdefault(owner, how)
            key = (kind, program_name.replace(".exe", ""))
            linked[key] = sorted(f"deb:{n}:{a}" for n, a in owners)
            for owner, how in owners.items():
                libraries.setdefault(f"deb:{owner[0]}:{owner[1]}", library(owner, how))
            toolchain |= set(owners)
        for tool in build_tools(build):
            owner = debian_package(tool)
            if owner is None:
                sys.exit(f"sbom: no Debian package owns {tool}, which built {binary}")
            toolchain.add(owner)
    for tool in HOST_TOOLS:
        path = shutil.which(tool)
        owner = path and debian_package(path)
        if not owner:
            sys.exit(f"sbom: {tool} is missing, or no Debian package owns it")
        toolchain.add(owner)

    files = []
    dependencies = []
    for name in sorted(os.listdir(dist)):
        if not name.endswith((".deb", ".rpm", ".tar.gz", ".zip", ".msi")):
            continue
        path = os.path.join(dist, name)
        with open(path, "rb") as package:
            digest = sha256(package.read())
        carried = []
        for program_name, inside, program in shipped_binaries(path):
            kind = machine(program)
            if (kind, program_name) not in linked:
                sys.exit(f"sbom: {name} carries a {kind} {program_name}, which no build made")
            binary_ref = f"{name}:{inside}"
            carried.append({
                "type": "application", "bom-ref": binary_ref, "name": program_name,
                "version": version, "description": f"{inside} in {name} ({kind})",
                "hashes": [{"alg": "SHA-256", "content": sha256(program)}],
                "licenses": [{"license": {"id": "MIT"}}], "copyright": copyright_line})
            dependencies.append({"ref": binary_ref, "dependsOn": linked[(kind, program_name)]})
        files.append({"type": "file", "bom-ref": name, "name": name,
                      "hashes": [{"alg": "SHA-256", "content": digest}],
                      "components": carried})

    tools = []
    for name, architecture in sorted(toolchain):
        package_version, _ = package_facts(name, architecture)
        tools.append({"type": "application", "bom-ref": f"tool:{name}:{architecture}",
                      "name": name, "version": package_version,
                      "purl": purl(name, package_version, architecture, distribution)})

    document = {
        "bomFormat": "CycloneDX", "specVersion": "1.5", "version": 1,
        "metadata": {
            "timestamp": datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
                         .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "tools": {"components": tools},
            "component": {"type": "application", "bom-ref": "vestrill", "name": "vestrill",
                          "version": version, "supplier": {"name": "Tamberwick"},
                          "description": "Makes sure that an FTP user's root directory exists",
                          "licenses": [{"license": {"id": "MIT"}}],
                          "copyright": copyright_line}},
        "components": files + [libraries[ref] for ref in sorted(libraries)],
        "dependencies": dependencies + [{"ref": ref, "dependsOn": []}
                                        for ref in sorted(libraries)],
    }
    content = json.dumps(document, indent=2, sort_keys=False)
    serial = uuid.uuid5(uuid.NAMESPACE_URL, "vestrill-sbom:" + sha256(content.encode()))
    document = {"bomFormat": "CycloneDX", "specVersion": "1.5",
                "serialNumber": f"urn:uuid:{serial}", **document}
    with open(output, "w", encoding="utf-8") as out:
        out.write(json.dumps(document, indent=2) + "\n")


def toolchain_differences(published_path, rebuilt_path):
    """Each tool whose version differs between two documents, a line each, and whether they
    are the same apart from their tools."""
    documents = []
    tools = []
    for path in (published_path, rebuilt_path):
        with open(path, encoding="utf-8") as document_file:
            document = json.load(document_file)
        tools.append({f"{t['name']} ({re.search(r'arch=([^&]+)', t['purl'])[1]})": t["version"]
                      for t in document["metadata"].pop("tools")["components"]})
        del document["serialNumber"]
        documents.append(document)
    differences = [f"  {name}: published {tools[0].get(name, 'not used')}, "
                   f"here {tools[1].get(name, 'not used')}"
                   for name in sorted(set(tools[0]) | set(tools[1]))
                   if tools[0].get(name) != tools[1].get(name)]
    return differences, documents[0] == documents[1]


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3:])

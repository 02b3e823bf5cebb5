#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Makes one package of a configured build tree with CPack, checks it with its platform's own
# tools, installs or unpacks it in a scratch directory, and runs the tool from there.
#
#   package.sh deb|rpm|tarball|zip SOURCE_DIR BUILD_DIR VERSION [RUNNER...]
#
# RUNNER runs the packaged tool where this machine cannot run it itself: the Wine runner for
# the zip, qemu-aarch64 for an aarch64 build's packages.
#
# deb: lintian passes (errors and warnings fail), it depends on the C library and libxcrypt
# alone (vestrill-login's; the tool needs nothing), dpkg installs it into a root of its own, and
# /usr/share/doc/vestrill/copyright holds our licence, musl's paragraphs and GCC's C++
# library's notice. rpm: rpmlint with packaging/rpmlint.toml reports nothing, it requires the C
# library and libxcrypt and nothing else beyond rpmlib features and its scriptlets' shell, and
# rpm installs it into a root of its own. tarball, zip: one top folder. Every package carries
# its licences, and the notices of the libraries linked in, byte for byte as Debian installs
# them; the Linux packages carry the units as the sources have them, and vestrill-login runs.
set -u
kind=$1 source=$2 build=$3 version=$4
runner=("${@:5}")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The build's own names for its packages' architectures and its tarball.
cpack_setting() { sed -n "s/^set($1 \"\\(.*\\)\")$/\\1/p" "$build/CPackConfig.cmake"; }
deb_architecture=$(cpack_setting CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
release=$(cpack_setting CPACK_DEBIAN_PACKAGE_RELEASE)
rpm_architecture=$(cpack_setting CPACK_RPM_PACKAGE_ARCHITECTURE)
tarball=$(cpack_setting CPACK_VESTRILL_TARBALL_NAME)

# What every Linux package holds beside the tool, under PREFIX; and the examples, as git has them.
linux_files() {
  printf '%s\n' "$1/lib/systemd/system/vestrill-pure-ftpd.service" \
    "$1/lib/systemd/system/vestrill-pure-ftpd.socket" "$1/libexec/vestrill/vestrill-login"
}
example_files() { (cd "$source/examples" && git ls-files) | sed "s|^|$1/|"; }

declare -A generator=([deb]=DEB [rpm]=RPM [tarball]=TGZ [zip]=ZIP)
if ! cpack -G "${generator[$kind]}" --config "$build/CPackConfig.cmake" -B "$scratch/out" \
     >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  fail "cpack"
  exit 1
fi

musl_notice=/usr/share/doc/musl-dev/copyright
libstdcxx_notice=$build/notices/LICENSE.libstdc++
mingw_notice=/usr/share/doc/mingw-w64-i686-dev/copyright
root=$scratch/root
mkdir "$root"
case $kind in
  deb)
    package=$scratch/out/vestrill_${version}-${release}_$deb_architecture.deb
    [[ -f $package ]] || { fail "no $package"; ls "$scratch/out"; exit 1; }
    lintian --fail-on error,warning "$package" || fail "lintian"
    # The static tool depends on nothing; vestrill-login on the C library and libxcrypt.
    fields=$(dpkg-deb -f "$package" Package Version Architecture Depends Pre-Depends)
    expected_fields="Package: vestrill
Version: $version-$release
Architecture: $deb_architecture
Depends: libc6 (>= VERSION), libcrypt1 (>= VERSION)"
    [[ $(sed -E 's/\(>= [0-9:.]+\)/(>= VERSION)/g' <<<"$fields") == "$expected_fields" ]] ||
      fail "control fields: $fields"
    # Installed as dpkg installs it, into a root of its own.
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    [[ $deb_architecture == "$(dpkg --print-architecture)" ]] ||
      dpkg --root="$root" --add-architecture "$deb_architecture"
    # The root has no C library for vestrill-login's dependencies to find, nor a shell: the
    # maintainer scripts run outside it, where DPKG_ROOT tells them to leave systemd alone.
    dpkg --force-not-root --force-depends --force-script-chrootless --root="$root" \
      --log=/dev/null -i "$package" >"$scratch/dpkg.log" 2>&1 ||
      { cat "$scratch/dpkg.log"; fail "dpkg -i"; }
    # dpkg runs the maintainer scripts: without systemd running they do nothing.
    files=$(dpkg --root="$root" -L vestrill | while read -r path; do
              [[ -f $root$path ]] && echo "$path"; done | sort)
    expected_files="/usr/bin/vestrill
$(linux_files /usr)
/usr/share/doc/vestrill/changelog.Debian.gz
/usr/share/doc/vestrill/copyright
$(example_files /usr/share/doc/vestrill/examples)
/usr/share/doc/vestrill/integrating.md
/usr/share/lintian/overrides/vestrill
/usr/share/man/man1/vestrill.1.gz"
    guide=$root/usr/share/doc/vestrill/integrating.md examples=$root/usr/share/doc/vestrill/examples
    copyright=$root/usr/share/doc/vestrill/copyright
    grep -qx 'License: Expat' "$copyright" || fail "copyright: no Expat licence"
    grep -qF "$(sed -n 's/^Copyright /Copyright: /p' "$source/LICENSE")" "$copyright" ||
      fail "copyright: not our copyright line"
    # musl's paragraphs follow ours: each of its lines is there, but its file patterns.
    grep -vE '^(Format|Upstream-Name|Source|Files):|^       [^ ]' "$musl_notice" |
      sort -u >"$scratch/musl"
    missing=$(sort -u "$copyright" | comm -23 "$scratch/musl" -)
    [[ -z $missing ]] || fail "copyright: lines of musl's missing: $(head -n 3 <<<"$missing")"
    # GCC's C++ library's notice, whole, as the text of its licence paragraph.
    sed -n '/^Files: libstdc++\/\*$/,/^$/p' "$copyright" | sed '1,3d; /^$/d; s/^ //; s/^\.$//' |
      cmp -s - <(sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$libstdcxx_notice") ||
      fail "copyright: GCC's C++ library's notice is not whole"
    tool=$root/usr/bin/vestrill login=$root/usr/libexec/vestrill/vestrill-login
    units=$root/usr/lib/systemd/system
    ;;
  rpm)
    package=$scratch/out/vestrill-$version-$release.$rpm_architecture.rpm
    [[ -f $package ]] || { fail "no $package"; ls "$scratch/out"; exit 1; }
    rpmlint -c "$source/packaging/rpmlint.toml" "$package" >"$scratch/rpmlint.log" 2>&1
    grep -q ' 0 errors, 0 warnings' "$scratch/rpmlint.log" ||
      { cat "$scratch/rpmlint.log"; fail "rpmlint"; }
    # The C library (and its loader) and libxcrypt, by their sonames, and the scriptlets' shell.
    requires=$(rpm -qp --requires "$package" 2>/dev/null)
    others=$(grep -vE '^(rpmlib\(|/bin/sh$|rtld\(GNU_HASH\)$|libc\.so\.6|ld-linux|libcrypt\.so\.1)' <<<"$requires")
    [[ -z $others ]] || fail "requires more than the C library and libxcrypt: $others"
    grep -q '^libcrypt\.so\.1(XCRYPT_2\.0)' <<<"$requires" || fail "does not require libxcrypt"
    grep -q '^libc\.so\.6' <<<"$requires" || fail "does not require the C library"
    licenses=$(rpm -qp --licensefiles "$package" 2>/dev/null)
    [[ $licenses == "/usr/share/licenses/vestrill/LICENSE
/usr/share/licenses/vestrill/LICENSE.libstdc++
/usr/share/licenses/vestrill/LICENSE.musl" ]] || fail "licence files: $licenses"
    foreign=()
    [[ $rpm_architecture == "$(uname -m)" ]] || foreign=(--ignorearch)
    if ! rpm --root="$root" --initdb ||
       ! rpm --root="$root" -i --nodeps "${foreign[@]}" "$package" >"$scratch/rpm.log" 2>&1
    then
      cat "$scratch/rpm.log"
      fail "rpm -i"
    fi
    files=$(rpm --root="$root" -ql vestrill | while read -r path; do
              [[ -f $root$path ]] && echo "$path"; done | sort)
    expected_files="/usr/bin/vestrill
$(linux_files /usr)
$(example_files /usr/share/doc/vestrill/examples)
/usr/share/doc/vestrill/integrating.md
/usr/share/licenses/vestrill/LICENSE
/usr/share/licenses/vestrill/LICENSE.libstdc++
/usr/share/licenses/vestrill/LICENSE.musl
/usr/share/man/man1/vestrill.1.gz"
    guide=$root/usr/share/doc/vestrill/integrating.md examples=$root/usr/share/doc/vestrill/examples
    docs=$(rpm -qpd "$package" 2>/dev/null | grep '^/usr/share/doc/')
    [[ $docs == "$(grep '^/usr/share/doc/' <<<"$expected_files")" ]] ||
      fail "the guide and its examples are not all %doc: $docs"
    license=$root/usr/share/licenses/vestrill/LICENSE
    notice=$root/usr/share/licenses/vestrill/LICENSE.musl expected_notice=$musl_notice
    notice_libstdcxx=$root/usr/share/licenses/vestrill/LICENSE.libstdc++
    tool=$root/usr/bin/vestrill login=$root/usr/libexec/vestrill/vestrill-login
    units=$root/usr/lib/systemd/system
    ;;
  tarball | zip)
    if [[ $kind == tarball ]]; then
      top=$tarball package=$scratch/out/$top.tar.gz
      expected_files="./$top/LICENSE
./$top/LICENSE.libstdc++
./$top/LICENSE.musl
./$top/README.md
./$top/bin/vestrill
./$top/docs/integrating.md
./$top/docs/releasing.md
$(example_files "./$top/examples")
$(linux_files "./$top")
./$top/share/man/man1/vestrill.1.gz"
      examples=$root/$top/examples
      notice=$root/$top/LICENSE.musl expected_notice=$musl_notice tool=$root/$top/bin/vestrill
      notice_libstdcxx=$root/$top/LICENSE.libstdc++
      login=$root/$top/libexec/vestrill/vestrill-login units=$root/$top/lib/systemd/system
    else
      top=vestrill-$version-win32 package=$scratch/out/$top.zip
      expected_files="./$top/LICENSE
./$top/LICENSE.mingw-w64
./$top/README.md
./$top/docs/integrating.md
./$top/docs/releasing.md
./$top/vestrill.exe"
      examples='' login='' units=''
      notice=$root/$top/LICENSE.mingw-w64 expected_notice=$mingw_notice tool=$root/$top/vestrill.exe
    fi
    [[ -f $package ]] || { fail "no $package"; ls "$scratch/out"; exit 1; }
    (cd "$root" && cmake -E tar xf "$package") || fail "unpack"
    files=$(cd "$root" && find . -type f | sort)
    license=$root/$top/LICENSE guide=$root/$top/docs/integrating.md
    ;;
esac
[[ $files == "$(sort <<<"$expected_files")" ]] || fail "files: $files"
# The guide for FTP servers, and the examples it installs from (not in the zip, which is for
# Windows servers), as they are in the sources; the handler executable.
cmp -s "$guide" "$source/docs/integrating.md" || fail "${guide#"$root"} is not docs/integrating.md"
if [[ -n $examples ]]; then
  for example in $(cd "$source/examples" && git ls-files); do
    cmp -s "$examples/$example" "$source/examples/$example" ||
      fail "examples/$example is not the project's"
  done
fi
if [[ -n $units ]]; then
  for unit in vestrill-pure-ftpd.socket vestrill-pure-ftpd.service; do
    cmp -s "$units/$unit" "$source/packaging/systemd/$unit" || fail "$unit is not the project's"
  done
fi
if [[ $kind != deb ]]; then
  cmp -s "$license" "$source/LICENSE" || fail "LICENSE is not the project's"
  cmp -s "$notice" "$expected_notice" || fail "${notice##*/} is not $expected_notice"
fi
if [[ $kind == rpm || $kind == tarball ]]; then
  cmp -s "$notice_libstdcxx" "$libstdcxx_notice" || fail "LICENSE.libstdc++ is not $libstdcxx_notice"
fi

# The packaged tool runs: its banner names the package's version, and it creates a directory.
mkdir -p "$scratch/run/home" && cd "$scratch/run" || exit 2
banner=$("${runner[@]}" "$tool" | head -n 1 | tr -d '\r')
[[ $banner == "  Tamberwick vestrill v$version" ]] || fail "banner: $banner"
"${runner[@]}" "$tool" home/quelt || fail "exit status $?"
[[ -d home/quelt ]] || fail "home/quelt was not created"
# vestrill-login starts, its libraries found: without a mode it says how to run it.
if [[ -n $login ]]; then
  said=$("${runner[@]}" "$login" 2>&1)
  status=$?
  [[ $status -eq 2 && $said == "vestrill-login: no mode"$'\n'"usage: vestrill-login pure-ftpd "* ]] ||
    fail "vestrill-login without a mode: status $status, $said"
fi

[[ $failed -eq 0 ]] && echo "ok: the $kind passes its checks, installs and runs"
[[ $failed -eq 0 ]]

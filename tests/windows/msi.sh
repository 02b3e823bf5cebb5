#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# The Windows installer as administrators deploy it: made by CPack (cpack -G External, with
# wixl), its files checked against their sources (msiextract, and the MsiFileHash table), its
# tables against the Windows Installer's rules (packaging/msi/validate.py, which must also fail
# on a copy broken in each of the ways it checks), then installed, upgraded, repaired and
# removed by Wine's msiexec, silently, in fresh prefixes of their own, 64-bit and 32-bit. The
# README's own msiexec lines are run, taken from the README. Each exit code is read as msiexec
# returns it (Wine's own exit status keeps only 8 bits: 1603 shows as 67), through
# `start /wait` and %ERRORLEVEL% in a batch file. In each prefix:
# - the silent install puts the files in Program Files (x86)\vestrill (Program Files\vestrill in
#   a 32-bit prefix), with an entry in Programs and Features (name, version, publisher, no
#   modify, no repair), and the folder at the end of the system's PATH;
# - the installed exe runs by its full path and through PATH;
# - installing the same version again changes nothing; an older one is refused (1603);
# - removal takes the files, the folder, the registry values and the PATH entry; removing it
#   again says that it is not installed (1605);
# - an older version (built here, 0.9) installed into a folder of the administrator's choice is
#   upgraded in place: one copy, the folder kept, one entry (that a failed upgrade rolls back to
#   the old version Wine cannot show: its RemoveExistingProducts removes at once, wherever the
#   action stands, and nothing rolls back; validate.py checks where it stands);
# - an install for one user is refused, where a copy without the launch condition that
#   refuses it installs; PATH can be left out;
# - a repair (REINSTALL=ALL REINSTALLMODE=amus, as the README gives it) puts back a deleted exe
#   and an edited README, and leaves one PATH entry.
#
#   msi.sh SOURCE_DIR BUILD_DIR WINE_RUN
set -u
source_dir=$1 build=$(readlink -f "$2") wine_run=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-msi.XXXXXX")
prefixes=() runs=()
# shellcheck disable=SC2317 # the trap's
stop_servers() {
  local prefix
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k 2>/dev/null; done
}
trap 'stop_servers; rm -rf "$scratch"' EXIT
# shellcheck source=tests/expect.sh
source "$source_dir/tests/expect.sh"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
release=$(sed -n 's/^set(CPACK_VESTRILL_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
msi=vestrill-$version-win32.msi product_version=$version.$release

cpack -G External --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack -G External"; exit 1; }
[[ -f $scratch/out/$msi ]] || { echo "FAIL: no $msi"; ls "$scratch/out"; exit 1; }

# Every file in the installer is its source, byte for byte (validate.py, below, checks the
# MsiFileHash rows against them).
msiextract -C "$scratch/extracted" "$scratch/out/$msi" >/dev/null || fail "msiextract"
files=$scratch/extracted/Program\ Files/vestrill
declare -A source_of=(
  [vestrill.exe]=$build/vestrill.exe [README.md]=$source_dir/README.md
  [LICENSE]=$source_dir/LICENSE [LICENSE.mingw-w64]=/usr/share/doc/mingw-w64-i686-dev/copyright
  [docs/integrating.md]=$source_dir/docs/integrating.md
  [docs/releasing.md]=$source_dir/docs/releasing.md
)
file_list() { (cd "$1" && find . -type f | sort | xargs); }
installed_files=$(printf './%s\n' "${!source_of[@]}" | sort | xargs)
expect "the installer holds these files and no others" \
  test "$(file_list "$files")" = "$installed_files"
for file in "${!source_of[@]}"; do
  expect "$file in the installer is ${source_of[$file]}" cmp "$files/$file" "${source_of[$file]}"
done

# The tables, by the Windows Installer's rules: the installer passes, and a copy broken in each
# way that validate.py checks fails, naming the rule.
validate=$source_dir/packaging/msi/validate.py
expect "the installer keeps the Windows Installer's rules" "$validate" "$scratch/out/$msi"
while IFS='|' read -r rule breakage; do
  [[ -z $rule || $rule == '#'* ]] && continue
  rule=${rule%"${rule##*[! ]}"} breakage=${breakage# }
  cp "$scratch/out/$msi" "$scratch/broken.msi"
  if [[ $breakage == summary:* ]]; then
    msibuild "$scratch/broken.msi" -s vestrill Tamberwick "${breakage#summary:}" \
      '{00000000-0000-0000-0000-000000000000}'
  else
    msibuild "$scratch/broken.msi" -q "$breakage"
  fi
  said=$("$validate" "$scratch/broken.msi")
  expect "a copy broken by \"$breakage\" fails: $rule" \
    test "$?:$(grep -c "^FAILED: $rule\$" <<<"$said")" = 1:1
done <<'EOF_ROWS'
# rule                                       | how the copy breaks it
ICE03: names and GUIDs                       | UPDATE File SET FileName = 'integrating.md' WHERE File = 'integrating.md'
ICE03: names and GUIDs                       | UPDATE Component SET ComponentId = '{b9a26b00-40ad-4ca2-9b2e-c416c660a608}' WHERE Component = 'Program'
ICE08: a GUID each                           | UPDATE Component SET ComponentId = '{EA429767-0C1B-4BDB-8C2B-3BB6D1427B4A}' WHERE Component = 'Program'
ICE18, ICE19: key paths                      | UPDATE Component SET KeyPath = 'README.md' WHERE Component = 'Program'
ICE21: every component in a feature          | DELETE FROM FeatureComponents WHERE Component_ = 'Readme'
ICE60: a version, a language                 | UPDATE File SET Language = '' WHERE File = 'vestrill.exe'
ICE61: upgrade properties public and secure  | UPDATE Property SET Value = 'WIX_DOWNGRADE_DETECTED' WHERE Property = 'SecureCustomProperties'
ICE82: sequence numbers                      | UPDATE InstallExecuteSequence SET Sequence = 1500 WHERE Action = 'SetARPINSTALLLOCATION'
summary information                          | summary:Intel64;1033
File against the cabinet                     | UPDATE File SET FileSize = 1 WHERE File = 'LICENSE'
MsiFileHash against the files                | UPDATE MsiFileHash SET HashPart1 = 1 WHERE File_ = 'README.md'
MsiFileHash against the files                | INSERT INTO MsiFileHash (File_, Options, HashPart1, HashPart2, HashPart3, HashPart4) VALUES ('vestrill.exe', 0, 1, 2, 3, 4)
versions of the programs                     | UPDATE File SET Version = '1.0.0.1' WHERE File = 'vestrill.exe'
versions of the programs                     | UPDATE File SET Version = '', Language = '' WHERE File = 'vestrill.exe'
per machine, or refused                      | DELETE FROM Property WHERE Property = 'ALLUSERS'
per machine, or refused                      | DELETE FROM LaunchCondition WHERE Condition = 'ALLUSERS = 1 AND NOT MSIINSTALLPERUSER'
upgrades roll back                           | UPDATE InstallExecuteSequence SET Sequence = 1401 WHERE Action = 'RemoveExistingProducts'
Programs and Features: InstallLocation       | DELETE FROM CustomAction WHERE Action = 'SetARPINSTALLLOCATION'
Programs and Features: InstallLocation       | UPDATE InstallExecuteSequence SET Sequence = 990 WHERE Action = 'SetARPINSTALLLOCATION'
PATH, kept, and a feature of its own         | UPDATE Environment SET Value = '[INSTALLDIR]' WHERE Environment = 'SystemPath'
PATH, kept, and a feature of its own         | INSERT INTO FeatureComponents (Feature_, Component_) VALUES ('Program', 'PathEntry')
EOF_ROWS

# The same bytes from the same files, however long wixl and msibuild take: here each starts a
# second late. (A clock that ran on from the source date put the time they ran into the
# installer.)
epoch=$(sed -n 's/^set(CPACK_VESTRILL_SOURCE_DATE_EPOCH "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
mkdir "$scratch/slow"
for tool in wixl msibuild; do
  printf '#!/bin/sh\nsleep 1.1\nexec %s "$@"\n' "$(command -v "$tool")" >"$scratch/slow/$tool"
  chmod +x "$scratch/slow/$tool"
done
PATH=$scratch/slow:$PATH "$source_dir/packaging/msi/make-msi" "$files" "$product_version" "$epoch" \
  "$scratch/slow.msi" 2>/dev/null || fail "make-msi with slow tools"
expect "the installer's bytes do not depend on how long its tools take" \
  cmp "$scratch/slow.msi" "$scratch/out/$msi"

# The older version: the same files, version 0.9. And the installer without the launch
# condition that refuses an install for one user.
"$source_dir/packaging/msi/make-msi" "$files" 0.9 1700000000 "$scratch/vestrill-0.9-win32.msi" \
  2>/dev/null || fail "make-msi 0.9"
cp "$scratch/out/$msi" "$scratch/unconditional.msi"
msibuild "$scratch/unconditional.msi" \
  -q "DELETE FROM LaunchCondition WHERE Condition = 'ALLUSERS = 1 AND NOT MSIINSTALLPERUSER'"
product=$(msiinfo export "$scratch/out/$msi" Property | sed -n 's/^ProductCode\t\(.*\)$/\1/p' | tr -d '\r')

# The README's commands for Windows: install, install into a folder, remove.
"$source_dir/tests/guide_commands.py" --language bat "$source_dir/README.md" \
  "The Windows installer" \
  "$scratch/readme" >/dev/null || exit 1
readme_line() { grep -m 1 "^msiexec /$1 .*$2" "$scratch"/readme/*.sh | cut -d: -f2-; }
install_line=$(readme_line i '/l\*v')
folder_line=$(readme_line i INSTALLDIR=)
no_path_line=$(readme_line i ADDLOCAL=Program)
repair_line=$(readme_line i REINSTALL=ALL)
remove_line=$(readme_line x '')
for line in install_line folder_line no_path_line repair_line remove_line; do
  [[ -n ${!line} ]] || fail "the README gives no $line"
done
folder=$(sed -n 's/.*INSTALLDIR=\([^ ]*\).*/\1/p' <<<"$folder_line")

# In one prefix: run COMMAND runs a Windows command in C:\ and prints its exit code, from a batch
# file: on one line, cmd would expand %ERRORLEVEL% before the command ran (Wine 10 does, as
# Windows does).
run() {
  printf 'cd /d C:\\\r\nstart /wait %s\r\necho %%ERRORLEVEL%%\r\n' "$1" >"$prefix/drive_c/run.bat"
  VESTRILL_WINEPREFIX=$prefix "$wine_run" cmd /c 'C:\run.bat' 2>/dev/null | tr -d '\r' | tail -n 1
}
windows() { VESTRILL_WINEPREFIX=$prefix "$wine_run" "$@" 2>/dev/null | tr -d '\r'; }
registry() { windows reg query "$@"; }
exists() { VESTRILL_WINEPREFIX=$prefix "$wine_run" reg query "$@" >/dev/null 2>&1; }  # a registry key
absent() { ! exists "$@"; }
arp=HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
path_entries() { registry "$environment" /v PATH | sed -n 's/.*REG_EXPAND_SZ *//p' | tr ';' '\n' | grep -ciF -- "$1"; }
unix() { local path=${1#C:\\}; echo "$prefix/drive_c/${path//\\//}"; }  # a C: path in the prefix
# banner_from FOLDER: the first line that FOLDER's vestrill.exe prints.
banner_from() { windows "$(unix "$1")/vestrill.exe" | head -n 1; }
banner="  Tamberwick vestrill v$version"

# in_prefix ARCH: every row in a fresh prefix of that architecture; its failures are its status.
in_prefix() {
  local arch=$1 home before entry value
  prefix=$scratch/prefix-$arch failed=0
  if ! WINEARCH=$arch VESTRILL_WINEPREFIX=$prefix "$wine_run" wineboot --init >"$scratch/$arch.boot" 2>&1; then
    fail "$arch: wineboot --init"
    cat "$scratch/$arch.boot"
    return 1
  fi
  cp "$scratch/out/$msi" "$scratch/vestrill-0.9-win32.msi" "$scratch/unconditional.msi" \
    "$prefix/drive_c/"
  if [[ $arch == win64 ]]; then home='C:\Program Files (x86)\vestrill'; else home='C:\Program Files\vestrill'; fi

  # The README's silent install.
  expect "$arch: README's install ($install_line): 0" test "$(run "$install_line")" = 0
  expect "$arch: the files in $home" test "$(file_list "$(unix "$home")")" = "$installed_files"
  entry=$(registry "$arp")
  for value in 'DisplayName *REG_SZ *vestrill' "DisplayVersion *REG_SZ *$product_version" \
               'Publisher *REG_SZ *Tamberwick' 'NoModify *REG_DWORD *0x1' 'NoRepair *REG_DWORD *0x1' \
               "InstallLocation *REG_SZ *${home//\\/\\\\}\\\\"; do
    expect "$arch: Programs and Features: $value" grep -q "^ *$value\$" <<<"$entry"
  done
  expect "$arch: the folder remembered" exists 'HKLM\Software\Tamberwick\vestrill' /reg:32
  expect "$arch: the folder once in the system's PATH" test "$(path_entries "$home")" = 1
  expect "$arch: ... which keeps what it held" test "$(path_entries 'system32')" -ge 1
  expect "$arch: the installed exe by its full path" \
    test "$(banner_from "$home")" = "$banner"
  expect "$arch: the installed exe through PATH" \
    test "$(windows cmd /c vestrill | head -n 1)" = "$banner"

  # The same version again, then an older one.
  before=$(find "$(unix "$home")" -printf '%p %s %T@\n' | sort)
  expect "$arch: the same version again: 0" test "$(run "msiexec /i $msi /qn")" = 0
  expect "$arch: ... and nothing changed" \
    test "$(find "$(unix "$home")" -printf '%p %s %T@\n' | sort)" = "$before"
  expect "$arch: an older version: refused (1603)" \
    test "$(run "msiexec /i vestrill-0.9-win32.msi /qn")" = 1603
  expect "$arch: ... and $product_version stays" \
    grep -q "DisplayVersion *REG_SZ *$product_version" <(registry "$arp")

  # The README's repair, of a deleted exe and an edited README.
  rm "$(unix "$home")/vestrill.exe"
  echo "edited" >>"$(unix "$home")/README.md"
  expect "$arch: README's repair ($repair_line): 0" test "$(run "$repair_line")" = 0
  expect "$arch: ... the exe is back" \
    test "$(banner_from "$home")" = "$banner"
  expect "$arch: ... the README is as shipped" cmp "$(unix "$home")/README.md" "$source_dir/README.md"
  expect "$arch: ... the folder still once in PATH" test "$(path_entries "$home")" = 1

  # The README's removal, and removal once more.
  expect "$arch: README's removal ($remove_line): 0" test "$(run "$remove_line")" = 0
  expect "$arch: the folder is gone" test ! -e "$(unix "$home")"
  expect "$arch: the entry is gone" absent "$arp"
  expect "$arch: the remembered folder is gone" \
    absent 'HKLM\Software\Tamberwick\vestrill' /reg:32
  expect "$arch: the PATH entry is gone" test "$(path_entries "$home")" = 0
  expect "$arch: removing it again: not installed (1605)" \
    test "$(run "msiexec /x $product /qn")" = 1605

  # For one user: refused, and nothing installed; without the launch condition, the same
  # command installs (into Program Files, with the system's PATH: the half-working install).
  per_user='/qn ALLUSERS=2 MSIINSTALLPERUSER=1'
  expect "$arch: an install for one user: refused (1603)" \
    test "$(run "msiexec /i $msi $per_user")" = 1603
  expect "$arch: ... and nothing installed" test ! -e "$(unix "$home")" -a "$(path_entries "$home")" = 0
  expect "$arch: without the launch condition, it installs: 0" \
    test "$(run "msiexec /i unconditional.msi $per_user"):$(test -e "$(unix "$home")" && echo there)" = 0:there
  expect "$arch: ... and goes: 0" test "$(run "msiexec /x unconditional.msi /qn")" = 0

  # The README's install without the PATH entry.
  expect "$arch: README's install without PATH ($no_path_line): 0" \
    test "$(run "$no_path_line")" = 0
  expect "$arch: ... the exe by its full path" \
    test "$(banner_from "$home")" = "$banner"
  expect "$arch: ... the folder not in PATH" test "$(path_entries "$home")" = 0
  expect "$arch: ... removal: 0" test "$(run "$remove_line")" = 0
  expect "$arch: ... the folder is gone" test ! -e "$(unix "$home")"

  # The README's install into a folder, of the older version, then the upgrade, which finds it.
  expect "$arch: 0.9 into $folder: 0" \
    test "$(run "${folder_line//$msi/vestrill-0.9-win32.msi}")" = 0
  expect "$arch: ... the files there" test -f "$(unix "$folder")/vestrill.exe"
  expect "$arch: the upgrade to $version: 0" test "$(run "msiexec /i $msi /qn")" = 0
  expect "$arch: ... in the same folder" \
    test "$(banner_from "$folder")" = "$banner"
  expect "$arch: ... one copy (none in $home)" test ! -e "$(unix "$home")"
  expect "$arch: ... one entry, $product_version" \
    test "$(registry 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | grep -c 'DisplayName *REG_SZ *vestrill$'):$(registry "$arp" | grep -c "DisplayVersion *REG_SZ *$product_version$")" = 1:1
  expect "$arch: ... the folder once in PATH" test "$(path_entries "$folder")" = 1
  expect "$arch: removal: 0" test "$(run "msiexec /x $msi /qn")" = 0
  expect "$arch: ... the folder is gone" test ! -e "$(unix "$folder")"
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  return "$failed"
}

# The two prefixes side by side: each has a Wine server of its own, and under qemu each start
# of Wine takes seconds.
for arch in win64 win32; do
  prefixes+=("$scratch/prefix-$arch")
  in_prefix "$arch" >"$scratch/$arch.log" 2>&1 &
  runs+=($!)
done
for index in 0 1; do
  wait "${runs[$index]}" || failed=$((failed + 1))
done
cat "$scratch/win64.log" "$scratch/win32.log"

[[ $failed -eq 0 ]] && echo "the installer installs, upgrades and removes as administrators expect"
[[ $failed -eq 0 ]]

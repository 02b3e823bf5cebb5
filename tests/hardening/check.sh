#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Hardening, read where each protection can be seen, so a build change cannot drop one silently.
#
#   check.sh native NM GDB BINARY COMPILE_COMMANDS_JSON OBJECT_DIR...
#   check.sh qemu QEMU NM GDB BINARY COMPILE_COMMANDS_JSON OBJECT_DIR...
#     From the file: PIE, RELRO with BIND_NOW, a non-executable stack, and stack protector code.
#     From the compile commands of the objects in the OBJECT_DIRs (the binary's own, such as
#     vestrill.dir: each source is compiled for more than one target): the stack protector flag.
#     At run time, twice, up to the exit:
#     - native, under gdb: the load address and the stack guard differ between the runs (ASLR, a
#       random canary), the RELRO pages are read-only, and no mapping is writable and executable.
#     - qemu (a binary of another processor, under QEMU, the user-mode emulator): one mprotect
#       makes exactly the RELRO pages read-only (qemu's system call trace), no mapping is
#       writable and executable at load (qemu's page log), and the stack guard, read by GDB
#       through qemu's gdb stub, is set and differs between the runs. qemu 7.2 loads every
#       program at one address, so ASLR is not checked there.
#   check.sh login NM GDB BINARY COMPILE_COMMANDS_JSON OBJECT_DIR...
#     vestrill-login, linked dynamically against the C library, as Debian links its programs:
#     from the file, PIE with the system's loader, RELRO with BIND_NOW, a non-executable stack,
#     stack protector code and glibc's checked functions (_FORTIFY_SOURCE); from the compile
#     commands, both flags for each of its sources; at run time under gdb, twice, a random load
#     address and no mapping that is writable and executable.
#   check.sh exe OBJDUMP EXE
#     ASLR and DEP from the PE header, and no import beyond what a bare Windows has
#     (KERNEL32.dll and the C runtime msvcrt.dll).
set -u
# shellcheck source=tests/expect.sh
source "$(dirname "$(readlink -f "$0")")/../expect.sh"

every_line_has() { ! grep -qv -- "$1"; }
no_line_matches() { ! grep -qE -- "$1"; }

# The compile command of each of our sources compiled into the binary's object directories.
commands_for_binary() {
  python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1])):
    command = entry.get("command") or " ".join(entry["arguments"])
    if any("/" + directory + "/" in command for directory in sys.argv[2:]):
        print("/".join(entry["file"].split("/")[-2:]), command)' \
    "$commands" "${objects[@]}"
}

# What the ELF file itself says, and what its objects were compiled with.
check_file() {
  header=$(readelf -hW "$binary") dynamic=$(readelf -dW "$binary") segments=$(readelf -lW "$binary")
  expect 'position independent (ELF type DYN)' grep -q 'Type: *DYN' <<<"$header"
  expect 'PIE flag' grep -qE 'FLAGS_1.*\bPIE\b' <<<"$dynamic"
  expect 'no program interpreter (static)' no_line_matches 'INTERP' <<<"$segments"
  expect 'BIND_NOW (full RELRO)' grep -qE '\(FLAGS\).*\bBIND_NOW\b|FLAGS_1.*\bNOW\b' <<<"$dynamic"
  expect 'RELRO segment' grep -q 'GNU_RELRO' <<<"$segments"
  expect 'non-executable stack' grep -qE 'GNU_STACK( +0x[0-9a-f]+){5} RW ' <<<"$segments"
  expect 'stack protector code' grep -qw '__stack_chk_fail' <("$nm" "$binary")

  local lines source
  lines=$(commands_for_binary)
  for source in tool/main.cpp tool/entry.cpp tool/directory_exists.cpp kernel/posix_kernel.cpp; do
    expect "$source: compiled into ${objects[*]}" grep -q "^$source " <<<"$lines"
  done
  expect "every source: stack protector" every_line_has -fstack-protector-strong <<<"$lines"
  read -r relro_address relro_size < <(awk '$1 == "GNU_RELRO" { print $3, $6 }' <<<"$segments")
}

# The pages that a loader protects, loaded at BASE: from the RELRO segment's first page to its
# last whole one.
relro_pages() {
  start=$((($1 + relro_address) & ~4095))
  end=$((($1 + relro_address + relro_size) & ~4095))
}

# Runs the binary under gdb, with address randomization on, up to its exit; prints its memory
# map and, on x86-64, its stack guard (at %fs:0x28).
at_exit() {
  local guard=()
  # $fs_base is gdb's, not ours.
  # shellcheck disable=SC2016
  [[ $(uname -m) == x86_64 ]] && guard=(-ex 'x/gx $fs_base+0x28')
  "$gdb" -nx -batch -ex 'set disable-randomization off' -ex 'catch syscall exit_group' -ex run \
    -ex 'info proc mappings' "${guard[@]}" --args "$binary" / 2>&1
}

# The binary's first mapping, at offset 0, in gdb's memory map: its load address. (The file name
# ends the line, followed by a space in gdb 16, and may hold spaces.)
base() {
  awk -v file="$binary" '{ line = $0; sub(/ +$/, "", line) }
    substr(line, length(line) - length(file)) == " " file && $4 == "0x0" { print $1; exit }' \
    <<<"$1"
}

# gdb's answer to x/gx: "0x7f...: 0x...", with the symbol in <> where there is one.
guard() { awk '/^0x[0-9a-f]+( <[^>]*>)?:/ { print $NF }' <<<"$1"; }

check_native() {
  local first second
  first=$(at_exit) second=$(at_exit)
  expect 'stopped at exit under gdb' test -n "$(base "$first")"
  expect 'load address random (ASLR)' test "$(base "$first")" != "$(base "$second")"
  if [[ $(uname -m) == x86_64 ]]; then
    expect 'stack guard set' test -n "$(guard "$first")" -a "$(guard "$first")" != 0x0000000000000000
    expect 'stack guard random' test "$(guard "$first")" != "$(guard "$second")"
  fi
  expect 'no mapping writable and executable' no_line_matches ' [r-]wx[ps] ' <<<"$first"

  relro_pages "$(base "$first")"
  local relro_maps
  relro_maps=$(while read -r from to _ _ perms file; do
                 [[ $file == "$binary" ]] && ((from < end && to > start)) && echo "$perms"
               done <<<"$first" | sort -u)
  expect "RELRO pages read-only at run time (found: ${relro_maps//$'\n'/ })" \
    test "$end" -gt "$start" -a "$relro_maps" = r--p
}

# Runs the binary under qemu's gdb stub up to _Exit and prints the stack guard. The stub listens
# on every address of its network, so it runs in a network of its own, where only loopback is,
# and it is brought up by python (no other tool for it is sure to be there).
guard_under_qemu() {
  # Unprivileged, in a user namespace of its own too (which a chroot does not allow).
  local isolate=(unshare --net)
  [[ $(id -u) -eq 0 ]] || isolate+=(--map-root-user)
  # shellcheck disable=SC2016 # expanded by the shell inside the namespace
  "${isolate[@]}" bash -c '
    python3 -c "import fcntl, socket, struct
s = socket.socket()
flags = struct.unpack(\"16sH\", fcntl.ioctl(s, 0x8913, struct.pack(\"16sH\", b\"lo\", 0)))[1]
fcntl.ioctl(s, 0x8914, struct.pack(\"16sH\", b\"lo\", flags | 1))" || exit 1
    "$1" -g 1234 "$3" / 2>/dev/null &
    "$2" -nx -batch -ex "target remote 127.0.0.1:1234" -ex "break _Exit" -ex continue \
      -ex "x/gx &__stack_chk_guard" -ex kill "$3" 2>&1
    wait' guard "$qemu" "$gdb" "$binary"
}

check_qemu() {
  local trace base first second
  # One run for both: qemu 10 loads a PIE at a random address, qemu 7.2 at a fixed one.
  trace=$("$qemu" -strace -d page "$binary" / 2>&1)
  base=$(awk '$1 == "start_code" { print $2 }' <<<"$trace")
  expect 'loaded under qemu' test -n "$base"
  relro_pages "$base"
  local calls expected
  calls=$(grep -oE 'mprotect\([^)]*\)' <<<"$trace")
  expected=$(printf 'mprotect(0x%016x,%d,PROT_READ)' "$start" $((end - start)))
  expect "one mprotect, read-only, of the RELRO pages (found: ${calls//$'\n'/ })" \
    test "$end" -gt "$start" -a "$calls" = "$expected"
  expect 'no mapping writable and executable at load' \
    no_line_matches '^[0-9a-f]+-[0-9a-f]+ [0-9a-f]+ rwx' <<<"$trace"
  first=$(guard_under_qemu) second=$(guard_under_qemu)
  expect 'stack guard set' test -n "$(guard "$first")" -a "$(guard "$first")" != 0x0000000000000000
  expect 'stack guard random' test "$(guard "$first")" != "$(guard "$second")"
  echo "note: ASLR is not checked under qemu: 7.2 loads every program at one address; here" \
       "it was $base"
}

# vestrill-login's file and compile commands; then the tool's run-time checks that apply.
check_login() {
  header=$(readelf -hW "$binary") dynamic=$(readelf -dW "$binary") segments=$(readelf -lW "$binary")
  expect 'position independent (ELF type DYN)' grep -q 'Type: *DYN' <<<"$header"
  expect 'PIE flag' grep -qE 'FLAGS_1.*\bPIE\b' <<<"$dynamic"
  expect "the system's loader" grep -q 'Requesting program interpreter' <<<"$segments"
  expect 'BIND_NOW (full RELRO)' grep -qE '\(FLAGS\).*\bBIND_NOW\b|FLAGS_1.*\bNOW\b' <<<"$dynamic"
  expect 'RELRO segment' grep -q 'GNU_RELRO' <<<"$segments"
  expect 'non-executable stack' grep -qE 'GNU_STACK( +0x[0-9a-f]+){5} RW ' <<<"$segments"
  expect 'stack protector code' grep -qw '__stack_chk_fail' <("$nm" -D "$binary")
  expect "glibc's checked functions" grep -qE '__[a-z]+_chk\b' <("$nm" -D "$binary")
  expect 'needs the C library (with its loader) and libxcrypt alone' \
    test "$(awk '/NEEDED/ && !/ld-linux/ { print $NF }' <<<"$dynamic" | sort | tr '\n' ' ')" = \
    '[libc.so.6] [libcrypt.so.1] '

  local lines source
  lines=$(commands_for_binary)
  for source in login/main.cpp login/roots.cpp login/pure_ftpd.cpp login/password.cpp \
                kernel/posix_disk.cpp tool/entry.cpp; do
    expect "$source: compiled into the program" grep -q "^$source " <<<"$lines"
  done
  expect "every source: stack protector" every_line_has -fstack-protector-strong <<<"$lines"
  local login_lines
  login_lines=$(grep -E '^(login/|kernel/posix_disk)' <<<"$lines")
  expect "every source of its own: _FORTIFY_SOURCE=2" every_line_has -D_FORTIFY_SOURCE=2 <<<"$login_lines"

  local first second
  first=$(at_exit) second=$(at_exit)
  expect 'stopped at exit under gdb' test -n "$(base "$first")"
  expect 'load address random (ASLR)' test "$(base "$first")" != "$(base "$second")"
  expect 'no mapping writable and executable' no_line_matches ' [r-]wx[ps] ' <<<"$first"
}

case $1 in
login)
  nm=$2 gdb=$3 binary=$(readlink -f "$4") commands=$5 objects=("${@:6}")
  check_login
  ;;
native | qemu)
  runtime=$1
  [[ $runtime == qemu ]] && { qemu=$2; shift; }
  nm=$2 gdb=$3 binary=$(readlink -f "$4") commands=$5 objects=("${@:6}")
  check_file
  "check_$runtime"
  ;;
exe)
  objdump=$2 exe=$3
  headers=$("$objdump" -p "$exe")
  expect 'PE32 image' grep -q 'Magic.*(PE32)' <<<"$headers"
  expect 'console program' grep -q 'Subsystem.*Windows CUI' <<<"$headers"
  expect 'ASLR (DYNAMIC_BASE)' grep -qw 'DYNAMIC_BASE' <<<"$headers"
  expect 'DEP (NX_COMPAT)' grep -qw 'NX_COMPAT' <<<"$headers"
  imports=$(grep 'DLL Name:' <<<"$headers" | awk '{print $3}' | sort | tr '\n' ' ')
  expect "imports only KERNEL32.dll and msvcrt.dll (found: $imports)" test "$imports" = 'KERNEL32.dll msvcrt.dll '
  ;;
*)
  echo "usage: check.sh native|qemu [QEMU] NM GDB BINARY COMPILE_COMMANDS_JSON OBJECT_DIR..." >&2
  echo "       check.sh login NM GDB BINARY COMPILE_COMMANDS_JSON OBJECT_DIR..." >&2
  echo "       check.sh exe OBJDUMP EXE" >&2
  exit 2
  ;;
esac

echo "$failed failed"
[[ $failed -eq 0 ]]

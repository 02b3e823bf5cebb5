# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Cross build of the native tool for 64-bit ARM servers: Debian's aarch64 cross compiler
# (g++-aarch64-linux-gnu) links it against musl for aarch64 (musl-dev:arm64), as
# cmake/musl.cmake does natively. The tests run under qemu's user-mode emulator, called by CTest
# as the crosscompiling emulator, so nothing is registered with the kernel; GoogleTest's
# programs link the cross toolchain's glibc, which qemu finds under /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The shipped tool is musl's: without musl for aarch64 the build stops, it never falls back.
set(VESTRILL_REQUIRE_MUSL ON)

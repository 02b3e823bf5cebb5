# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# How the shipped native tool is compiled and linked: the same sources as every other build,
# against musl's headers and statically against musl's C library (Debian's musl-tools and
# musl-dev), as a static PIE, so ASLR is kept. glibc's start-up executes dozens of CPUID
# instructions, each a trap to the hypervisor in a virtual machine, and costs about ten times a
# whole musl start; musl's executes none.
#
# Only the C library is used: libstdc++'s headers do not compile against musl's, so the tool
# includes the C headers and uses nothing of the C++ library.
#
# Sets VESTRILL_MUSL_FOUND and defines vestrill_musl_executable(TARGET SOURCE...).

# The compiler's own target (x86_64-linux-gnu, or aarch64-linux-gnu for the cross compiler)
# names musl's: Debian installs each architecture's musl under its own triplet, whatever
# root a cross toolchain file searches.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "-gnu" "-musl" musl_triplet "${target}")
set(include_dirs /usr/include/${musl_triplet})
set(library_dirs /usr/lib/${musl_triplet})
if(NOT CMAKE_CROSSCOMPILING)
  # Where other distributions keep the system's musl.
  list(APPEND include_dirs /usr/lib/musl/include)
  list(APPEND library_dirs /usr/lib/musl/lib)
endif()
find_path(VESTRILL_MUSL_INCLUDE_DIR stdio.h PATHS ${include_dirs}
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(VESTRILL_MUSL_LIBRARY_DIR rcrt1.o PATHS ${library_dirs}
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(VESTRILL_MUSL_INCLUDE_DIR AND VESTRILL_MUSL_LIBRARY_DIR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VESTRILL_MUSL_FOUND TRUE)
else()
  set(VESTRILL_MUSL_FOUND FALSE)
  return()
endif()

# The compiler's own headers (stddef.h, stdarg.h) and start-up objects.
foreach(file include crtbeginS.o crtendS.o libgcc.a)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(MAKE_C_IDENTIFIER "${file}" name)
  set(vestrill_gcc_${name} ${path} CACHE INTERNAL "")
endforeach()

function(vestrill_musl_executable target)
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # As options, not include directories: CMake drops an include directory that it counts as
  # implicit, and gcc's own is one. SHELL: keeps each pair whole.
  target_compile_options(${target} PRIVATE -nostdinc "SHELL:-isystem ${VESTRILL_MUSL_INCLUDE_DIR}"
                                           "SHELL:-isystem ${vestrill_gcc_include}"
                                           -fno-exceptions -fno-rtti)
  # The start files go before our objects and the libraries and end files after them, in
  # musl-gcc's order, but with rcrt1.o: musl-gcc's Scrt1.o makes a dynamically linked PIE.
  set(lib ${VESTRILL_MUSL_LIBRARY_DIR})
  target_link_options(${target} PRIVATE -nostdlib -static-pie ${lib}/rcrt1.o ${lib}/crti.o
                                        ${vestrill_gcc_crtbeginS_o})
  target_link_libraries(${target} PRIVATE ${lib}/libc.a ${vestrill_gcc_libgcc_a}
                                          ${vestrill_gcc_crtendS_o} ${lib}/crtn.o)
endfunction()

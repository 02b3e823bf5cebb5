# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# The one time that every artifact carries (the man page's date, the exe's header, every archive
# member), so that a build can be repeated bit for bit: SOURCE_DATE_EPOCH when it is set, else
# the last commit's time, else (outside a git checkout) the modification time of the top
# CMakeLists.txt, which an archive of the sources keeps. It is read when the build is configured:
# a release configures afresh.
#
# Sets VESTRILL_SOURCE_DATE_EPOCH (seconds) and VESTRILL_SOURCE_DATE (YYYY-MM-DD, UTC).

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VESTRILL_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE VESTRILL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
  if(NOT VESTRILL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CMakeLists.txt VESTRILL_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()
if(NOT VESTRILL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, not '${VESTRILL_SOURCE_DATE_EPOCH}'")
endif()

# string(TIMESTAMP) formats the time in SOURCE_DATE_EPOCH instead of now; set for the rest of
# the configure step, it holds there too.
set(ENV{SOURCE_DATE_EPOCH} ${VESTRILL_SOURCE_DATE_EPOCH})
string(TIMESTAMP VESTRILL_SOURCE_DATE "%Y-%m-%d" UTC)

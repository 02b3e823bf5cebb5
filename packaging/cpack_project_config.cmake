# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Read by cpack before each generator runs.

if(CPACK_VESTRILL_REFUSALS)
  string(REPLACE ";" "\n  " reasons "${CPACK_VESTRILL_REFUSALS}")
  message(FATAL_ERROR "no package of this build:\n  ${reasons}")
endif()

# CPack takes the times of package members from SOURCE_DATE_EPOCH in its own environment; the
# build's source date is the one time in every artifact.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_VESTRILL_SOURCE_DATE_EPOCH})

# rpmbuild cannot work under a path with spaces. There it works through a symbolic link, named
# without any, to where the rpm was asked for.
if(CPACK_GENERATOR STREQUAL "RPM" AND CPACK_PACKAGE_DIRECTORY MATCHES " ")
  string(SHA256 hash "${CPACK_PACKAGE_DIRECTORY}")
  set(link /tmp/vestrill-rpm-${hash})
  file(MAKE_DIRECTORY ${CPACK_PACKAGE_DIRECTORY})
  file(CREATE_LINK ${CPACK_PACKAGE_DIRECTORY} ${link} SYMBOLIC)
  set(CPACK_PACKAGE_DIRECTORY ${link})
endif()

# Each package's components: what every package carries, and its own. An archive holds them
# under one top folder, named as the archive is.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL tool doc deb)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_COMPONENTS_ALL tool doc rpm)
elseif(CPACK_GENERATOR STREQUAL "External")
  set(CPACK_COMPONENTS_ALL tool)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL tool tarball)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_VESTRILL_TARBALL_NAME})
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_COMPONENTS_ALL tool)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()

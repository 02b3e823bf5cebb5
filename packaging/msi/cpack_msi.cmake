# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Run by cpack's External generator once it has staged the zip's files: makes the installer of
# them, vestrill-VERSION-win32.msi, with make-msi, at the build's source date. Its product
# version is VERSION.RELEASE (1.0.2): the packages' revision changes what the installer holds
# too, and Windows Installer upgrades only to another version.

set(msi ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(COMMAND ${CPACK_VESTRILL_MAKE_MSI} ${CPACK_TEMPORARY_DIRECTORY}/tool
                        ${CPACK_PACKAGE_VERSION}.${CPACK_VESTRILL_PACKAGE_RELEASE}
                        ${CPACK_VESTRILL_SOURCE_DATE_EPOCH} ${msi}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make-msi failed (${status})")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})

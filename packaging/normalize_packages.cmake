# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Run by cpack after it has made the packages, so that every builder makes the same bytes:
# - a .zip or a .tar.gz holds its members in the order in which the builder's file system
#   lists them, and a .zip their times in the builder's time zone. They are written again with
#   the members sorted by name, at the source date, with normalised modes and owners.
# - a .deb's Installed-Size counts each directory at its size on the builder's file system
#   (4 KiB on ext4, less on tmpfs or btrfs), and its directories have the modes that the
#   builder's umask gave them (CPack makes them itself). It is made again by dpkg-deb with the
#   size that dpkg-gencontrol would give (each file in KiB rounded up, each directory as 1 KiB)
#   and every directory 0755.
# (.deb and .rpm members come sorted already.)

set(time ${CPACK_VESTRILL_SOURCE_DATE_EPOCH})
set(directory_permissions OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work ${package}.members)
  file(REMOVE_RECURSE ${work})
  if(package MATCHES "\\.zip$")
    run(env TZ=UTC strip-nondeterminism --type zip --timestamp ${time} ${package})
  elseif(package MATCHES "\\.tar\\.gz$")
    file(MAKE_DIRECTORY ${work})
    run(tar -xzf ${package} -C ${work})
    file(GLOB top RELATIVE ${work} ${work}/*)
    run(tar -cf ${package}.tar -C ${work} --sort=name --format=gnu --mtime=@${time}
        --owner=root:0 --group=root:0 --mode=u=rwX,go=rX ${top})
    run(gzip -9nf ${package}.tar)
    file(RENAME ${package}.tar.gz ${package})
  elseif(package MATCHES "\\.deb$")
    run(dpkg-deb --raw-extract ${package} ${work})
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${work} ${work}/*)
    set(size 0)
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^DEBIAN(/|$)")
        continue()
      elseif(IS_DIRECTORY ${work}/${entry})
        math(EXPR size "${size} + 1")
        file(CHMOD ${work}/${entry} DIRECTORY_PERMISSIONS ${directory_permissions})
      else()
        file(SIZE ${work}/${entry} bytes)
        math(EXPR size "${size} + (${bytes} + 1023) / 1024")
      endif()
    endforeach()
    file(CHMOD ${work} ${work}/DEBIAN DIRECTORY_PERMISSIONS ${directory_permissions})
    file(READ ${work}/DEBIAN/control control)
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+" "\nInstalled-Size: ${size}" control
           "${control}")
    file(WRITE ${work}/DEBIAN/control "${control}")
    run(dpkg-deb --root-owner-group -Zgzip -z9 --build ${work} ${package})
  endif()
  file(REMOVE_RECURSE ${work})
endforeach()

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# One Wine server for the whole CTest run, in the build's own prefix.
#
#   wine_server.sh start WINE_RUN WINEPREFIX
#   wine_server.sh stop WINE_RUN WINEPREFIX
#
# A server left over from an earlier run, or started by a test beside us, would carry its
# starter's umask and lifetime into our results: Wine creates files and directories from the
# server, so their modes follow the server's umask, not the Windows program's. So start kills
# whatever server the prefix has, starts a persistent one under umask 022 and brings the prefix
# up; stop ends it. Every stream is detached: the server and the services that Wine starts
# with its first client outlive this script, and CTest waits for whoever holds its pipes.
set -u
action=$1 wine_run=$2
export WINEPREFIX=$3

case $action in
start)
  wineserver -k 2>/dev/null
  wineserver -w
  mkdir -p "$WINEPREFIX"
  log=${WINEPREFIX%/*}/wineboot.log
  (umask 022 && exec wineserver -p </dev/null >/dev/null 2>&1) || {
    echo "wine_server: cannot start wineserver" >&2
    exit 1
  }
  # The first client creates or updates the prefix; its output goes to a log, not to CTest.
  if ! "$wine_run" wineboot --init </dev/null >"$log" 2>&1; then
    echo "wine_server: wineboot --init failed:" >&2
    cat "$log" >&2
    exit 1
  fi
  ;;
stop)
  # Exit status 1 only means that no server was running.
  wineserver -k 2>/dev/null
  wineserver -w
  ;;
*)
  echo "usage: wine_server.sh start|stop WINE_RUN WINEPREFIX" >&2
  exit 2
  ;;
esac
exit 0

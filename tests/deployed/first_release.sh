#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Builds the .deb of the first release, as it was published, from git: the sources at RELEASE,
# in a work tree of their own, with the tools that scripts/check installs. Prints its path.
#
#   first_release.sh RELEASE FOLDER
set -euo pipefail
release=$1 folder=$2
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
rm -rf "$folder"
git -C "$repo" worktree add --detach "$folder/source" "$release" >/dev/null 2>&1
trap 'git -C "$repo" worktree remove --force "$folder/source"' EXIT
cmake -S "$folder/source" -B "$folder/build" -DCMAKE_BUILD_TYPE=Release -DVESTRILL_TESTS=OFF \
  >"$folder/build.log" 2>&1
cmake --build "$folder/build" -j 2 >>"$folder/build.log" 2>&1
cpack -G DEB --config "$folder/build/CPackConfig.cmake" -B "$folder/packages" \
  >>"$folder/build.log" 2>&1
debs=("$folder"/packages/vestrill_*.deb)
echo "${debs[0]}"

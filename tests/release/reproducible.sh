#!/usr/bin/env bash
# A release is the same bytes whoever builds it: scripts/release runs in two clones of this
# tree (with its uncommitted changes), at different paths, under different umasks, time zones
# and languages, the second with its files older than the last commit and three days later by
# the clock (faketime), and everything it ships must be identical: the seven packages,
# SHA256SUMS, the native binaries for x86-64 and aarch64, and the exe. The second verifies
# itself against the first, as a published release is verified. Where they differ,
# diffoscope shows how.
#
#   reproducible.sh
set -u
export LC_ALL=C  # for the order of file names; each release sets its own
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel) || exit 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-reproducible.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A clone of the repository with the working tree's changes on top, committed or not.
clone() {
  local to=$1 file
  git clone -q --no-hardlinks "$repo" "$to" || exit 2
  while IFS= read -r -d '' file; do
    if [[ -e $repo/$file ]]; then
      mkdir -p "$to/$(dirname "$file")" && cp -p "$repo/$file" "$to/$file"
    else
      rm -f "$to/$file"
    fi
  done < <(git -C "$repo" ls-files -z --modified --others --exclude-standard)
}

failed=0
first=$scratch/first
second="$scratch/second build/of vestrill"
clone "$first"
clone "$second"
# Files older than the last commit, as in a checkout that git did not need to rewrite.
find "$second" -path "$second/.git" -prune -o -exec touch -h -d 2001-02-03 {} +

echo "=== first release: umask 022, TZ=UTC, LC_ALL=C.UTF-8, $first"
(cd "$first" && umask 022 && TZ=UTC LC_ALL=C.UTF-8 scripts/release) >"$scratch/first.log" 2>&1 ||
  { cat "$scratch/first.log"; echo "FAIL: the first release failed"; exit 1; }
# Verified against the first as a published release is, which also compares the sums.
echo "=== second release: umask 077, TZ=Pacific/Kiritimati, LANG=de_DE.UTF-8, old files, three days on, $second"
(cd "$second" && umask 077 && unset LC_ALL &&
   TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 VESTRILL_PUBLISHED=$first/build/dist \
     faketime -f +3d scripts/release) >"$scratch/second.log" 2>&1 ||
  { cat "$scratch/second.log"; echo "FAIL: the second release failed"; failed=1; }

artifacts=()
for file in "$first"/build/dist/*; do artifacts+=("build/dist/${file##*/}"); done
for artifact in "${artifacts[@]}" build/release/native/vestrill build/release/aarch64/vestrill \
                build/release/win32/vestrill.exe; do
  [[ -f $first/$artifact ]] || { echo "FAIL: $artifact: not made"; failed=1; continue; }
  if cmp -s "$first/$artifact" "$second/$artifact"; then
    echo "ok: $artifact $(sha256sum <"$first/$artifact" | cut -d' ' -f1)"
  else
    echo "FAIL: $artifact differs:"
    diffoscope --text - "$first/$artifact" "$second/$artifact" | head -n 200
    failed=1
  fi
done
# The seven packages and their sums, by name.
version=$(sed -n 's/^project(vestrill VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
made=$(cd "$first/build/dist" && echo *)
expected="SHA256SUMS vestrill-$version-1.aarch64.rpm vestrill-$version-1.x86_64.rpm"
expected+=" vestrill-$version-linux-aarch64.tar.gz vestrill-$version-linux-x86_64.tar.gz"
expected+=" vestrill-$version-win32.zip vestrill_${version}_amd64.deb vestrill_${version}_arm64.deb"
[[ $made == "$expected" ]] || { echo "FAIL: build/dist holds $made"; failed=1; }
(cd "$first/build/dist" && sha256sum --quiet -c SHA256SUMS) || { echo "FAIL: SHA256SUMS"; failed=1; }
[[ $failed -eq 0 ]] && echo "reproducible: every artifact identical"
exit "$failed"

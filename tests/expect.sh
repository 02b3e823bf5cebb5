# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# The test scripts' way of saying what they found, sourced by each:
#   expect DESCRIPTION COMMAND...  runs the command; says "ok: DESCRIPTION", or
#                                  "FAIL: DESCRIPTION" followed by what it printed
#   fail DESCRIPTION               says "FAIL: DESCRIPTION"
# $failed counts the failures; a script ends with [[ $failed -eq 0 ]].
failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
expect() {
  local what=$1 output
  shift
  if output=$("$@" 2>&1); then
    echo "ok: $what"
  else
    fail "$what"
    [[ -z $output ]] || sed 's/^/    /' <<<"$output"
  fi
}

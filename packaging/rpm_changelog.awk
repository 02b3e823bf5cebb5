# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Turns packaging/changelog, in Debian's format, into the entries of an RPM %changelog:
#
#   awk -v release=1 -f rpm_changelog.awk changelog
/^[^ ]/ { version = $2; gsub(/[()]/, "", version); count = 0; next }
/^  \* / { lines[++count] = "- " substr($0, 5); next }
/^    / && count { lines[++count] = "  " substr($0, 5); next }
/^ -- / {
  # " -- Name <address>  Sat, 12 Dec 2026 00:00:00 +0000" gives
  # "* Sat Dec 12 2026 Name <address> - 1.0-1"
  split(substr($0, 5), parts, "  ")
  split(parts[2], date, /[ ,]+/)
  print "* " date[1] " " date[3] " " date[2] " " date[4] " " parts[1] " - " version "-" release
  for (i = 1; i <= count; i++) print lines[i]
  print ""
}

# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Turns packaging/changelog, in Debian's format, into the entries of an RPM %changelog:
#
#   awk -f rpm_changelog.awk changelog
#
# An entry's version carries its package revision (1.0-2); one without (1.0) was revision 1.
/^[^ ]/ { version = $2; gsub(/[()]/, "", version); if (version !~ /-/) version = version "-1"
          count = 0; next }
/^  \* / { lines[++count] = "- " substr($0, 5); next }
/^    / && count { lines[++count] = "  " substr($0, 5); next }
/^ -- / {
  # " -- Name <address>  Sat, 12 Dec 2026 00:00:00 +0000" gives
  # "* Sat Dec 12 2026 Name <address> - 1.0-1"
  split(substr($0, 5), parts, "  ")
  split(parts[2], date, /[ ,]+/)
  print "* " date[1] " " date[3] " " date[2] " " date[4] " " parts[1] " - " version
  for (i = 1; i <= count; i++) print lines[i]
  print ""
}

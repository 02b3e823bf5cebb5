# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# Prints the paragraphs of a machine-readable Debian copyright file, without its header
# paragraph, with each Files pattern put under a folder, so that they can follow the
# paragraphs of a package that links those files in:
#
#   awk -v folder=musl -f dep5_paragraphs.awk /usr/share/doc/musl-dev/copyright
BEGIN { RS = ""; FS = "\n" }
/^Format:/ { next }
{
  in_files = 0
  for (i = 1; i <= NF; i++) {
    line = $i
    if (line ~ /^Files:/) {
      in_files = 1
      line = "Files:" under_folder(substr(line, 7))
    } else if (line ~ /^[^ \t]/) {
      in_files = 0
    } else if (in_files) {
      line = under_folder(line)
    }
    print line
  }
  print ""
}
function under_folder(patterns,    lead, words, count, out, j) {
  match(patterns, /^[ \t]*/)
  lead = substr(patterns, 1, RLENGTH)
  count = split(patterns, words, /[ \t]+/)
  out = ""
  for (j = 1; j <= count; j++)
    if (words[j] != "") out = out (out == "" ? "" : " ") folder "/" words[j]
  return lead out
}

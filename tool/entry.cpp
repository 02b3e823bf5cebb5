// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

#include "tool/entry.h"

#include <stdio.h>
#include <string.h>

#include "kernel/kernel.h"
#include "tool/directory_exists.h"

namespace {

const char kUsage[] =
    "  Tamberwick vestrill v1.0\n"
    "  usage vestrill \"[rootpath]\"\n"
    "  ex: vestrill \"c:\\home\\quelt\"";

}  // namespace

int RunVestrill(int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) {
    // Failure to write (closed or full output) changes nothing: the status is always 0.
    fwrite(kUsage, 1, sizeof kUsage - 1, stdout);
    return 0;
  }

  // The check may turn a bare drive designator ("C:") into its root ("C:\") in place, which
  // takes 4 bytes. A path of 3 bytes or more has them in argv[1] itself and is never written;
  // a shorter one moves into room of our own.
  char room[4] = "";
  char* root = argv[1];
  if (strnlen(root, 3) < 3) root = strcpy(room, root);

  if (!DirectoryExists(1, root)) CreateDirectoryA(root, nullptr);
  return 0;
}

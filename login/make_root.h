// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// make-root: one user's root, for ProFTPD's mod_exec and for provisioning scripts; with
// --inner, a root of root's holding the user's folder. It prints one line, what it found, and
// exits 0 when the root is there (it was, or has just been made and handed over), 1 when it is
// missing (its folder is), 2 when it refused.
#ifndef VESTRILL_LOGIN_MAKE_ROOT_H
#define VESTRILL_LOGIN_MAKE_ROOT_H

#include "login/settings.h"

int MakeRoot(const Settings& settings);

#endif

// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// pam-session: a PAM session hook, run by pam_exec when a session opens (OpenSSH, vsftpd),
// after the password or key was accepted, as root, before the server enters the user's root.
// For a member of the group it is given, it makes sure that the user's root exists, made and
// handed over as make-root does, or with --inner, as a root of root's (which sshd takes as a
// ChrootDirectory and vsftpd as a chroot) holding the user's folder. Accounts outside the group
// are left alone. It exits non-zero only when the user must not get a session.
#ifndef VESTRILL_LOGIN_PAM_SESSION_H
#define VESTRILL_LOGIN_PAM_SESSION_H

#include "login/settings.h"
#include "login/syslog.h"

int PamSession(const Settings& settings, Syslog& log);

#endif

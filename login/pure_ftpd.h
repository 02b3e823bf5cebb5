// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// pure-ftpd's external authentication server: it answers every login that pure-ftpd asks
// about on its socket, many at once, checking the password against the users file and making
// the user's root before the first login.
#ifndef VESTRILL_LOGIN_PURE_FTPD_H
#define VESTRILL_LOGIN_PURE_FTPD_H

#include <string>

#include "login/settings.h"
#include "login/syslog.h"

// What one login's request gets as its answer; LOG gets one line about it. Takes the request's
// bytes, and clears the password in them.
std::string AnswerLogin(std::string& request, const Settings& settings, Syslog& log);

// Serves logins until the process is stopped, on the socket that systemd passes (a .socket
// unit) or on one of its own (--listen). Returns only when it cannot serve, with the status
// to exit with.
int ServePureFtpd(const Settings& settings, Syslog& log);

#endif

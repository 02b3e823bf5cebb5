// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// pure-ftpd's side of external authentication: what it writes on the socket for each login
// and what it reads back. pure-ftpd writes lines of KEY:VALUE, in this order, and waits for the
// answer:
//
//   account:NAME            as the client sent it, with control bytes made '_'
//   password:PASSWORD       whole
//   localhost:ADDRESS       Debian 12 and 13 alike; sni_name is empty without TLS
//   localport:PORT
//   peer:ADDRESS
//   sni_name:NAME
//   encrypted:0|1
//   end
//
// The answer is lines too, ending with "end"; pure-ftpd takes it at "end".
#ifndef VESTRILL_LOGIN_REQUEST_H
#define VESTRILL_LOGIN_REQUEST_H

#include <stdint.h>

#include <string>
#include <string_view>

// The most a request may hold; pure-ftpd's own lines are far shorter.
constexpr size_t kLongestRequest = 8192;

struct Request {
  std::string account;
  std::string password;
  std::string peer;
};

// Whether BYTES hold a whole request: they end with its "end" line.
bool IsWhole(std::string_view bytes);

// Reads a whole request. Each line is KEY:VALUE, a key at most once; account and password must
// be there, other keys are ignored. Says what is wrong, or returns an empty string.
std::string ParseRequest(std::string_view bytes, Request* request);

std::string Accepted(uint32_t uid, uint32_t gid, std::string_view root);
// Final: pure-ftpd asks no other method about the login.
std::string Refused();

#endif

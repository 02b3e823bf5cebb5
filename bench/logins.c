// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// The login benchmark's client: CLIENTS threads share the logins of a file ("NAME PASSWORD" a
// line) and do them as fast as they are answered, each on a new connection, and print each
// one's reply and time in microseconds, a line each ("230 51234"), and last the time they all
// took ("total 2345678").
//
//   logins ftp PORT CLIENTS FILE     FTP on 127.0.0.1: the banner, USER, PASS and its reply
//   logins authd SOCKET CLIENTS FILE pure-ftpd's request, straight to an authentication
//                                    socket, and the answer's first line ("auth_ok:1" is 230)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

enum { kMost = 100000 };
static char* names[kMost];
static char* passwords[kMost];
static int codes[kMost];
static long long micros[kMost];
static int count;
static atomic_int next;
static int ftp;
static int port;
static const char* socket_path;

static long long Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// Reads a reply's lines until its last ("NNN " at a line's start); returns NNN, or 0.
static int Reply(int connection, char* buffer, size_t size) {
  size_t used = 0;
  for (;;) {
    ssize_t got = recv(connection, buffer + used, size - 1 - used, 0);
    if (got <= 0) return 0;
    used += (size_t)got;
    buffer[used] = '\0';
    for (char* line = buffer; line != NULL && *line != '\0';) {
      char* end = strstr(line, "\r\n");
      if (end == NULL) break;
      if (end - line >= 4 && line[3] == ' ') {
        int code = atoi(line);
        // What is left belongs to no later reply: the server waits for a command.
        return code;
      }
      line = end + 2;
    }
    if (used >= size - 1) return 0;
  }
}

static int Send(int connection, const char* text) {
  return send(connection, text, strlen(text), MSG_NOSIGNAL) == (ssize_t)strlen(text) ? 0 : -1;
}

static int FtpLogin(int index) {
  int connection = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {0};
  address.sin_family = AF_INET;
  address.sin_port = htons((unsigned short)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  char buffer[8192], command[512];
  int code = 0;
  if (connect(connection, (struct sockaddr*)&address, sizeof address) == 0 &&
      Reply(connection, buffer, sizeof buffer) == 220) {
    snprintf(command, sizeof command, "USER %s\r\n", names[index]);
    if (Send(connection, command) == 0 && Reply(connection, buffer, sizeof buffer) == 331) {
      snprintf(command, sizeof command, "PASS %s\r\n", passwords[index]);
      if (Send(connection, command) == 0) code = Reply(connection, buffer, sizeof buffer);
    }
    Send(connection, "QUIT\r\n");
  }
  close(connection);
  return code;
}

static int AuthdLogin(int index) {
  int connection = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address = {0};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path);
  char request[1024], answer[512];
  int code = 0;
  snprintf(request, sizeof request,
           "account:%s\npassword:%s\nlocalhost:127.0.0.1\nlocalport:21\npeer:127.0.0.1\n"
           "sni_name:\nencrypted:0\nend\n",
           names[index], passwords[index]);
  if (connect(connection, (struct sockaddr*)&address, sizeof address) == 0 &&
      Send(connection, request) == 0) {
    size_t used = 0;
    ssize_t got;
    while ((got = recv(connection, answer + used, sizeof answer - 1 - used, 0)) > 0) {
      used += (size_t)got;
      answer[used] = '\0';
      if (strstr(answer, "end\n") != NULL) break;
    }
    answer[used] = '\0';
    code = strncmp(answer, "auth_ok:1\n", 10) == 0 ? 230 : 530;
  }
  close(connection);
  return code;
}

static void* Client(void* unused) {
  (void)unused;
  for (;;) {
    int index = atomic_fetch_add(&next, 1);
    if (index >= count) return NULL;
    long long started = Now();
    codes[index] = ftp ? FtpLogin(index) : AuthdLogin(index);
    micros[index] = Now() - started;
  }
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: logins ftp PORT CLIENTS FILE | logins authd SOCKET CLIENTS FILE\n");
    return 2;
  }
  ftp = strcmp(argv[1], "ftp") == 0;
  if (ftp) port = atoi(argv[2]);
  socket_path = argv[2];
  int clients = atoi(argv[3]);
  FILE* file = fopen(argv[4], "r");
  if (file == NULL || clients < 1 || clients > 1000) return 2;
  char name[256], password[256];
  while (count < kMost && fscanf(file, "%255s %255[^\n]", name, password) == 2) {
    names[count] = strdup(name);
    passwords[count] = strdup(password);
    count++;
  }
  fclose(file);
  pthread_t threads[1000];
  long long started = Now();
  for (int i = 0; i < clients; i++) pthread_create(&threads[i], NULL, Client, NULL);
  for (int i = 0; i < clients; i++) pthread_join(threads[i], NULL);
  long long took = Now() - started;
  for (int i = 0; i < count; i++) printf("%d %lld\n", codes[i], micros[i]);
  printf("total %lld\n", took);
  return 0;
}

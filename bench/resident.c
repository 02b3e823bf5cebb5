// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

/* Runs a command to its exit and prints the memory that it has resident there, in KiB, from
   /proc/PID/smaps_rollup, which counts the pages themselves. (The kernel's high-water mark,
   getrusage's ru_maxrss, is kept in per-CPU counters and reads 0 for a process this small.) */
#include <signal.h>
#include <stdio.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, 0, 0);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return 2;
  ptrace(PTRACE_SETOPTIONS, child, 0, PTRACE_O_TRACEEXIT);
  ptrace(PTRACE_CONT, child, 0, 0);
  /* Up to the exit, passing on any other signal. */
  while (waitpid(child, &status, 0) == child && WIFSTOPPED(status) &&
         status >> 8 != (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
    ptrace(PTRACE_CONT, child, 0, WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status));

  char path[64], line[256];
  long resident = -1;
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)child);
  FILE *rollup = fopen(path, "r");
  while (rollup && fgets(line, sizeof line, rollup))
    if (sscanf(line, "Rss: %ld kB", &resident) == 1) break;
  if (rollup) fclose(rollup);

  ptrace(PTRACE_CONT, child, 0, 0);
  waitpid(child, &status, 0);
  if (resident < 0) return 2;
  printf("%ld\n", resident);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

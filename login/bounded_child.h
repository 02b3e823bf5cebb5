// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// Work that may hang, done in a child process with a deadline: whatever touches a folder that
// a volume serves hangs when the volume stops answering, even a stat of its mount point.
#ifndef VESTRILL_LOGIN_BOUNDED_CHILD_H
#define VESTRILL_LOGIN_BOUNDED_CHILD_H

#include <stddef.h>

enum class ChildEnd { kFinished, kTimedOut, kFailed };

// Runs WORK(CONTEXT, RESULT) in a child process, which writes RESULT (SIZE bytes) back. Waits
// SECONDS for it at most: then the child is killed and left to be reaped in the background,
// so that one stuck in a hung volume holds nobody. WORK must only make system calls and must
// not allocate: it runs in a child forked from a threaded program.
ChildEnd RunBounded(int seconds, void (*work)(const void* context, void* result),
                    const void* context, void* result, size_t size);

#endif

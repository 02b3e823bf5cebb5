#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""A syslog socket for tests, in the place of /dev/log: it appends every message it receives,
as one line, to LOG. On SIGUSR1 it stops reading, as a syslog that hangs does, and first fills
the socket's queue, so that the next sender blocks.

    syslog_listener.py SOCKET LOG

With --wait-for, it waits up to five seconds for a line of LOG, sent with PRIORITY (such as 86,
authpriv.info) and TAG, whose message is TEXT, whole (a program may log a moment after it has
done what a test waits for), and fails without one:

    syslog_listener.py --wait-for LOG PRIORITY TAG TEXT
"""
import os
import signal
import socket
import sys
import time

if sys.argv[1] == "--wait-for":
    log, priority, tag, text = sys.argv[2], *(a.encode() for a in sys.argv[3:6])
    for _ in range(50):
        with open(log, "rb") as lines:
            if any(line.startswith(b"<" + priority + b">")
                   and line.rstrip(b"\n").partition(b" " + tag + b": ")[2] == text
                   for line in lines):
                sys.exit(0)
        time.sleep(0.1)
    sys.exit(f"no line from {tag.decode()} at <{priority.decode()}> says: {text.decode()}")

path, log = sys.argv[1], sys.argv[2]
listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
listener.bind(path)
os.chmod(path, 0o666)


class Stop(Exception):
    pass


def stop_reading(*_):
    raise Stop


signal.signal(signal.SIGUSR1, stop_reading)
with open(log, "ab", buffering=0) as out:
    try:
        while True:
            out.write(listener.recv(65536).rstrip(b"\n") + b"\n")
    except Stop:
        pass
filler = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
filler.connect(path)
try:
    while True:
        filler.send(b"<14>filler", socket.MSG_DONTWAIT)
except BlockingIOError:
    pass
with open(log + ".stuck", "w") as marker:
    marker.write("the queue is full\n")
signal.pause()

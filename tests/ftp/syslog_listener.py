#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""A syslog socket for tests, in the place of /dev/log: it appends every message it receives,
as one line, to LOG. On SIGUSR1 it stops reading, as a syslog that hangs does, and first fills
the socket's queue, so that the next sender blocks.

    syslog_listener.py SOCKET LOG
"""
import os
import signal
import socket
import sys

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

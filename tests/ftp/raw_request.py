#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""A client of an external authentication socket that pure-ftpd would never be: it sends TEXT
(with each \\x01 made a NUL byte when asked), ends its side, and prints the answer; or, silent,
it sends nothing and waits for whatever comes.

    raw_request.py SOCKET text TEXT [nul]
    raw_request.py SOCKET silent
"""
import socket
import sys
import threading

path, mode = sys.argv[1], sys.argv[2]
client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
client.settimeout(60)
client.connect(path)
if mode == "text":
    data = sys.argv[3].encode()
    if sys.argv[4:] == ["nul"]:
        data = data.replace(b"\x01", b"\x00")

    def send():
        # The server may stop reading an oversized request and answer at once.
        try:
            client.sendall(data)
            client.shutdown(socket.SHUT_WR)
        except OSError:
            pass

    threading.Thread(target=send, daemon=True).start()
answer = b""
while True:
    try:
        part = client.recv(4096)
    except ConnectionResetError:
        break
    if not part:
        break
    answer += part
sys.stdout.write(answer.decode(errors="replace"))

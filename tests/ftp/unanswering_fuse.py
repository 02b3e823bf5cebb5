#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""A volume that has stopped answering: a FUSE file system whose server never reads a request,
mounted on MOUNTPOINT. Everything that looks at it (a stat of the mount point too) waits until
killed; when this program ends, the connection is aborted and every waiter gets an error.
Prints "mounted" when it is.

    unanswering_fuse.py MOUNTPOINT
"""
import ctypes
import os
import signal
import sys

device = os.open("/dev/fuse", os.O_RDWR)
libc = ctypes.CDLL(None, use_errno=True)
options = f"fd={device},rootmode=40000,user_id=0,group_id=0,allow_other".encode()
if libc.mount(b"unanswering", sys.argv[1].encode(), b"fuse", 0, options) != 0:
    sys.exit(f"unanswering_fuse: mount: {os.strerror(ctypes.get_errno())}")
print("mounted", flush=True)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
signal.pause()

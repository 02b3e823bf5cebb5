#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""An RFC 3161 time-stamping authority for tests, on loopback: OpenSSL's `ts -reply` behind a
small HTTP server. It answers each POSTed time-stamp query with a reply signed by CERT and KEY
(whose issuer is CA), stamped with the time of its own clock (run it under faketime to stamp
another). Prints the port it listens on, chosen by the system, then serves until killed.

    tsa.py CERT KEY CA FOLDER
"""
import http.server
import os
import subprocess
import sys
import tempfile

cert, key, ca, folder = sys.argv[1:5]
config = os.path.join(folder, "tsa.cnf")
with open(config, "w") as out:
    out.write(f"""[tsa]
default_tsa = tsa_config
[tsa_config]
serial = {folder}/tsa.serial
crypto_device = builtin
signer_cert = {cert}
certs = {ca}
signer_key = {key}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
""")
with open(os.path.join(folder, "tsa.serial"), "w") as serial:
    serial.write("01\n")


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory(dir=folder) as work:
            with open(os.path.join(work, "query.tsq"), "wb") as out:
                out.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile",
                                   os.path.join(work, "query.tsq"), "-out",
                                   os.path.join(work, "reply.tsr")], capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace")[:200])
                return
            with open(os.path.join(work, "reply.tsr"), "rb") as reply:
                answer = reply.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *_):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
print(server.server_address[1], flush=True)
server.serve_forever()

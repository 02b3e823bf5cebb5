#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

"""Takes the commands out of one section of a guide, so that a test runs what the guide says, as
the guide says it: each ```sh block (or block of another LANGUAGE, such as bat) under the
heading, up to the next heading of its level or higher, goes into a file of its own,
FOLDER/1.sh, FOLDER/2.sh, ... in order. Prints how many; fails when the heading or its blocks
are not there.

    guide_commands.py [--language LANGUAGE] GUIDE HEADING FOLDER
"""
import os
import re
import sys

language = "sh"
if sys.argv[1] == "--language":
    language = sys.argv[2]
    del sys.argv[1:3]
guide, heading, folder = sys.argv[1:]
blocks, block, level = [], None, None
with open(guide, encoding="utf-8") as text:
    for line in text:
        match = re.match(r"^(#+) (.*?)\s*$", line)
        if block is None and match:
            if level is not None and len(match.group(1)) <= level:
                break
            if match.group(2) == heading:
                level = len(match.group(1))
        elif level is not None and block is None and line.rstrip() == "```" + language:
            block = []
        elif block is not None and line.rstrip() == "```":
            blocks.append("".join(block))
            block = None
        elif block is not None:
            block.append(line)
if not blocks:
    sys.exit(f"guide_commands: no ```{language} block under '{heading}' in {guide}")
os.makedirs(folder, exist_ok=True)
for number, commands in enumerate(blocks, 1):
    with open(os.path.join(folder, f"{number}.sh"), "w", encoding="utf-8") as script:
        script.write(commands)
print(len(blocks))

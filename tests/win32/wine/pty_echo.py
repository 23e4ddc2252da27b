#!/usr/bin/env python3
"""A loop-back serial line for the Win32 channel tests: opens a
pseudo-terminal, prints the path of its slave end and echoes every byte that
arrives back to the sender until killed. The slave stays open here as well, so
that the line survives the tests' repeated open and close."""
import os
import sys
import tty

master, slave = os.openpty()
tty.setraw(slave)
print(os.ttyname(slave), flush=True)
while True:
    try:
        data = os.read(master, 4096)
    except OSError:
        break
    if not data:
        break
    os.write(master, data)

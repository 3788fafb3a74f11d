#!/usr/bin/python3
# Holds a POSIX write lock (fcntl, as dpkg and apt take theirs) on a file until its standard input
# ends; prints "held" once the lock is taken.
#   hold-lock.py FILE
import fcntl
import sys

with open(sys.argv[1], "a") as f:
    fcntl.lockf(f, fcntl.LOCK_EX)
    print("held", flush=True)
    sys.stdin.read()

#!/usr/bin/python3
"""Appends to a shared DBF table the way FoxPro-compatible engines do in shared mode.

Under the append lock (1 byte at 0x7FFFFFFE, a POSIX record lock) the next record number comes
from the file's size; the record and the end mark are written at once, extending the file, and
the header's record count only every few appends and at the end (lazily, as those engines do
at commit or close), each time after a short pause.

    foreign_append.py TABLE COUNT PREFIX HEADER_EVERY

Record i holds PREFIX + i in its first field. HEADER_EVERY 0 never writes the header's count.
"""
import fcntl
import os
import struct
import sys
import time

APPEND_LOCK = 0x7FFFFFFE


def main():
    path, count, prefix, header_every = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    fd = os.open(path, os.O_RDWR)
    fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)  # a shared open
    header = os.pread(fd, 32, 0)
    header_length, record_length = struct.unpack('<HH', header[8:12])
    records = 0
    for i in range(count):
        fcntl.lockf(fd, fcntl.LOCK_EX, 1, APPEND_LOCK)
        records = (os.fstat(fd).st_size - header_length) // record_length
        text = (prefix + str(i)).encode('ascii')
        record = b' ' + text + b' ' * (record_length - 1 - len(text))
        os.pwrite(fd, record + b'\x1a', header_length + records * record_length)
        records += 1
        if header_every and (i + 1) % header_every == 0:
            os.pwrite(fd, struct.pack('<I', records), 4)
        fcntl.lockf(fd, fcntl.LOCK_UN, 1, APPEND_LOCK)
        if header_every and (i + 1) % header_every == 0:
            time.sleep(0.001)  # let the other program in between, as a user's program would
    if header_every:
        fcntl.lockf(fd, fcntl.LOCK_EX, 1, APPEND_LOCK)
        records = (os.fstat(fd).st_size - header_length) // record_length
        os.pwrite(fd, struct.pack('<I', records), 4)
        fcntl.lockf(fd, fcntl.LOCK_UN, 1, APPEND_LOCK)
    os.close(fd)


if __name__ == '__main__':
    main()

#!/usr/bin/env python3
"""Makes the benchmark folders in ROOT: for each size, a drive c: whose
"LocalMiKTeX 2.6/doc/txt" holds that many files, about half of them matching
"*.txt" in mixed letter case, plus hidden files and folders; and a prefix whose
dosdevices/c: points at it. Also a 1,000-file folder for RUN, and a driver that
exits at once is built by CMake, not here."""
import os
import sys

SIZES = (1000, 10000, 100000)
CASES = (".txt", ".TXT", ".Txt")


def make(root, size):
    drive = os.path.join(root, f"drive-{size}")
    docs = os.path.join(drive, "LocalMiKTeX 2.6", "doc", "txt")
    os.makedirs(docs, exist_ok=True)
    for i in range(size):
        ext = CASES[i % 3] if i % 2 == 0 else ".dat"
        name = f"document-{i:06d}{ext}"
        fd = os.open(os.path.join(docs, name), os.O_CREAT | os.O_WRONLY, 0o644)
        os.close(fd)
    for i in range(max(1, size // 100)):
        open(os.path.join(docs, f".hidden-{i}.txt"), "w").close()
        os.makedirs(os.path.join(docs, f"folder-{i}.txt"), exist_ok=True)
    prefix = os.path.join(root, f"prefix-{size}", "dosdevices")
    os.makedirs(prefix, exist_ok=True)
    link = os.path.join(prefix, "c:")
    if not os.path.islink(link):
        os.symlink(drive, link)


if __name__ == "__main__":
    root = sys.argv[1]
    for size in SIZES:
        make(root, size)

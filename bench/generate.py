#!/usr/bin/env python3
"""Makes the benchmark folders in ROOT: for each size, a drive c: whose
"LocalMiKTeX 2.6/doc/txt" holds that many files, about half of them matching
"*.txt" in mixed letter case, plus hidden files and folders; and a prefix whose
dosdevices/c: points at it. The names are of mixed length, case and script,
numbered so that each is unique."""
import os
import random
import sys

SIZES = (1000, 10000, 100000, 1000000)
MATCHING = (".txt", ".TXT", ".Txt")
OTHERS = (".dat", ".log", ".tex")
WORDS = ("chapter", "Appendix", "NOTES", "draft", "Résumé", "überblick", "Ça", "глава", "ΚΕΦΑΛΑΙΟ", "অধ্যায়",
         "அத்தியாயம்", "પ્રકરણ", "章節", "letter", "Hymn", "psalm", "Index", "figure")


def names(size, rng):
    for i in range(size):
        words = [rng.choice(WORDS) for _ in range(rng.randint(1, 4))]
        stem = rng.choice((" ", "-", "_")).join(words)
        if rng.random() < 0.5:
            stem = stem.upper() if rng.random() < 0.3 else stem.lower()
        number = str(i) if rng.random() < 0.7 else f"{i:07d}"
        ext = rng.choice(MATCHING) if i % 2 == 0 else rng.choice(OTHERS)
        yield f"{stem} {number}{ext}"


def make(root, size):
    drive = os.path.join(root, f"drive-{size}")
    docs = os.path.join(drive, "LocalMiKTeX 2.6", "doc", "txt")
    os.makedirs(docs, exist_ok=True)
    rng = random.Random(size)
    for name in names(size, rng):
        os.close(os.open(os.path.join(docs, name), os.O_CREAT | os.O_WRONLY, 0o644))
    for i in range(max(1, size // 100)):
        open(os.path.join(docs, f".hidden-{i}.txt"), "w").close()
        os.makedirs(os.path.join(docs, f"folder-{i}.txt"), exist_ok=True)
    prefix = os.path.join(root, f"prefix-{size}", "dosdevices")
    os.makedirs(prefix, exist_ok=True)
    link = os.path.join(prefix, "c:")
    if not os.path.islink(link):
        os.symlink(drive, link)


if __name__ == "__main__":
    for size in SIZES:
        make(sys.argv[1], size)

#!/usr/bin/env python3
"""Makes the benchmark folders in ROOT: for each size, a drive c: whose
"LocalMiKTeX 2.6/doc/txt" holds that many files, about half of them matching
"*.txt" in mixed letter case, plus hidden files and folders; and a prefix whose
dosdevices/c: points at it. The names are of mixed length, case and script,
numbered so that each is unique.

Beside them, for each name set of SETS and each of SET_SIZES, a drive and
prefix named after both ("drive-numbered-100000") whose txt folder holds only
files that match "*.txt", so that sorted `ls` lists exactly the names the
document list shows."""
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


def shared(size, rng):
    """Long first words in common, as a scanned series has them."""
    for i in range(size):
        volume = rng.choice(("V", "VI", "XII", "XIV"))
        first = rng.choice(("Collected Works of the Society", "collected works of the society"))
        yield f"{first}, volume {volume} part {i}{rng.choice(MATCHING)}"


def numbered(size, rng):
    """A camera's or a scanner's numbered files."""
    width = len(str(size - 1))
    for i in range(size):
        yield f"{rng.choice(('IMG_', 'IMG_', 'img_', 'DSC'))}{i:0{width}d}{rng.choice(MATCHING)}"


def ascii_names(size, rng):
    """Letters, digits and marks of ASCII alone."""
    letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_ "
    for i in range(size):
        stem = "".join(rng.choice(letters) for _ in range(rng.randint(4, 24))).strip() or "x"
        yield f"{stem} {i}{rng.choice(MATCHING)}"


def mixed(size, rng):
    """The mixed names above, every one of them matching."""
    for i, name in enumerate(names(2 * size, rng)):
        if i % 2 == 0:
            yield name


SETS = {"mixed": mixed, "shared": shared, "numbered": numbered, "ascii": ascii_names}
SET_SIZES = (100000, 1000000)


def make_set(root, set_name, size):
    drive = os.path.join(root, f"drive-{set_name}-{size}")
    docs = os.path.join(drive, "LocalMiKTeX 2.6", "doc", "txt")
    if not made(drive):
        os.makedirs(docs, exist_ok=True)
        for name in SETS[set_name](size, random.Random(size)):
            os.close(os.open(os.path.join(docs, name), os.O_CREAT | os.O_WRONLY, 0o644))
        finished(drive)
    link_prefix(root, f"prefix-{set_name}-{size}", drive)


def made(drive):
    """Whether a run before made this drive whole."""
    return os.path.exists(os.path.join(drive, ".made"))


def finished(drive):
    open(os.path.join(drive, ".made"), "w").close()


def link_prefix(root, name, drive):
    prefix = os.path.join(root, name, "dosdevices")
    os.makedirs(prefix, exist_ok=True)
    link = os.path.join(prefix, "c:")
    if not os.path.islink(link):
        os.symlink(drive, link)


def make(root, size):
    drive = os.path.join(root, f"drive-{size}")
    docs = os.path.join(drive, "LocalMiKTeX 2.6", "doc", "txt")
    if not made(drive):
        os.makedirs(docs, exist_ok=True)
        rng = random.Random(size)
        for name in names(size, rng):
            os.close(os.open(os.path.join(docs, name), os.O_CREAT | os.O_WRONLY, 0o644))
        for i in range(max(1, size // 100)):
            open(os.path.join(docs, f".hidden-{i}.txt"), "w").close()
            os.makedirs(os.path.join(docs, f"folder-{i}.txt"), exist_ok=True)
        finished(drive)
    link_prefix(root, f"prefix-{size}", drive)


if __name__ == "__main__":
    root = os.path.abspath(sys.argv[1])  # the prefixes' links name their drives whole
    for size in SIZES:
        make(root, size)
    for set_name in SETS:
        for size in SET_SIZES:
            make_set(root, set_name, size)

"""What several fixture writers make alike: files written with their folders, text that
compresses like real text, and the small tree of files that the codec and RAR archives hold."""
import os
import random

KOREAN = "\ud55c\uae00"  # 한글


def write_file(path, data):
    """Writes data to path, making its folders first."""
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def text_maker(seed, words):
    """A function text(n) giving n bytes of the words in a repeatable random order, and the
    random generator behind it."""
    rng = random.Random(seed)

    def text(n):
        out = bytearray()
        while len(out) < n:
            out += rng.choice(words)
        return bytes(out[:n])

    return text, rng


def write_sample_tree(src, rng, words, repeats, binary_size):
    """Text of repeats random words, random bytes, a cut of the text two folders down, a Korean
    name and an empty file, written under src; returns {relative name: bytes}."""
    text = b"".join(rng.choice(words) for _ in range(repeats))
    files = {
        "a.txt": text,
        "sub/b.bin": rng.randbytes(binary_size),
        "sub/deeper/c.txt": text[:777],
        KOREAN + ".txt": KOREAN.encode() * 10,
        "empty.txt": b"",
    }
    for name, data in files.items():
        write_file(os.path.join(src, name), data)
    return files

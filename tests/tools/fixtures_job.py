"""Fixtures of the extraction job's window tests, made with Python's zipfile (libbz2 inside).

make(out) writes out/job/big.zip: first.txt, then big.bin, 32 MiB of random bytes in one bzip2
entry (bzip2 decodes data that does not compress at a slow pace: a second or two), then
after.txt. A job on it lasts long enough to be watched and stopped while an entry decodes.
"""
import os
import random
import shutil
import zipfile

BIG_SIZE = 32 << 20
CHUNK = 1 << 20


def make(out):
    base = os.path.join(out, "job")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    rng = random.Random(32)
    with zipfile.ZipFile(os.path.join(base, "big.zip"), "w", zipfile.ZIP_BZIP2,
                         compresslevel=1) as z:
        z.writestr("first.txt", b"written before the big entry\n")
        with z.open("big.bin", "w") as w:
            for _ in range(BIG_SIZE // CHUNK):
                w.write(rng.randbytes(CHUNK))
        z.writestr("after.txt", b"written after the big entry\n")

"""Fixtures of the extraction job's window tests, made with Python's zipfile (libbz2 inside).

make(out) writes out/job/big.zip: first.txt, then big.bin, 128 MiB of zero bytes in one bzip2
entry (a few hundred bytes on disk, seconds to decode), then after.txt. A job on it lasts long enough to be
watched and stopped while an entry decodes.
"""
import os
import shutil
import zipfile

BIG_SIZE = 128 << 20
CHUNK = 1 << 20


def make(out):
    base = os.path.join(out, "job")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    with zipfile.ZipFile(os.path.join(base, "big.zip"), "w", zipfile.ZIP_BZIP2) as z:
        z.writestr("first.txt", b"written before the big entry\n")
        zeros = bytes(CHUNK)
        with z.open("big.bin", "w", force_zip64=False) as w:
            for _ in range(BIG_SIZE // CHUNK):
                w.write(zeros)
        z.writestr("after.txt", b"written after the big entry\n")

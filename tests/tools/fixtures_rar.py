"""RAR archives made by the format's own archiver (Debian's rar, installed by scripts/setup):
RAR 5 stored and compressed, solid, in volumes, as a self-extracting program (the archiver's
Linux module, an ELF program) and encrypted, data alone or names too, with a Korean password.
The archiver no longer writes RAR 4 (its -ma4 is gone); RAR 4 stays covered by the stored
archives of fixtures_codec.py.

make(out) writes into out/rar/: the tree that went in (src/) and the archives.
"""
import os
import random
import shutil
import subprocess

from sample_files import write_sample_tree

KOREAN = "\ud55c\uae00"  # 한글
PASSWORD = KOREAN + "\uc554\ud638"  # 한글암호


def make(out):
    base = os.path.join(out, "rar")
    shutil.rmtree(base, ignore_errors=True)
    src = os.path.join(base, "src")
    rng = random.Random(20)
    words = [b"rar ", b"solid ", KOREAN.encode() + b" ", b"volume ", b"0123456789\n"]
    write_sample_tree(src, rng, words, 60000, 70000)
    everything = sorted(os.listdir(src))

    def rar(name, *options):
        # A UTF-8 locale, so that rar takes the Korean password from its arguments as Korean.
        subprocess.run(["rar", "a", "-idq", "-r", *options, os.path.join(base, name),
                        *everything], cwd=src, check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, LC_ALL="C.UTF-8"))

    rar("stored.rar", "-m0")
    rar("compressed.rar", "-m3")
    rar("best.rar", "-m5", "-md4m")
    rar("solid.rar", "-s", "-m3")
    rar("volumes.rar", "-v60k", "-m0")  # volumes.part1.rar, volumes.part2.rar, ...
    rar("selfextract.sfx", "-sfx", "-m3")
    rar("password.rar", "-p" + PASSWORD, "-m3")
    rar("names.rar", "-hp" + PASSWORD, "-s", "-m3")

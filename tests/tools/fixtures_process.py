"""Archives for the end-to-end tests of Marlox.exe as a process, made by real tools.

make(out) writes into out/process/:
  src/two/       the tree that two.zip holds: 보고서.txt and 사진/그림.bin at the top level
  two.zip        Info-ZIP zip of src/two (two top-level names: the automatic rule makes a folder)
  src/one/       the tree that one.zip holds: everything below the folder 자료/
  one.zip        Info-ZIP zip of src/one (a single root: the automatic rule extracts in place)
  crc.zip        two.zip with one byte of 보고서.txt's data changed: that entry fails its CRC
  b.tar.gz       tar and gzip of src/two (the GZip reader gives its one entry, b.tar)
  solid.7z       7zz of src/two, solid
"""
import os
import shutil
import subprocess

from sample_files import write_file

REPORT = "\ubcf4\uace0\uc11c.txt"  # 보고서.txt
PHOTOS = "\uc0ac\uc9c4"  # 사진
PICTURE = "\uadf8\ub9bc.bin"  # 그림.bin
DATA = "\uc790\ub8cc"  # 자료


def make(out):
    base = os.path.join(out, "process")
    shutil.rmtree(base, ignore_errors=True)
    two = os.path.join(base, "src", "two")
    one = os.path.join(base, "src", "one")
    report = ("\ubd84\uae30 \ubcf4\uace0\uc11c\n" * 400).encode("utf-8")
    picture = bytes((i * 37 + 11) % 256 for i in range(70000))
    write_file(os.path.join(two, REPORT), report)
    write_file(os.path.join(two, PHOTOS, PICTURE), picture)
    write_file(os.path.join(one, DATA, REPORT), report)
    write_file(os.path.join(one, DATA, PHOTOS, PICTURE), picture)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    subprocess.run(["zip", "-q", "-r", os.path.join(base, "two.zip"), REPORT, PHOTOS],
                   cwd=two, check=True, env=env)
    subprocess.run(["zip", "-q", "-r", os.path.join(base, "one.zip"), DATA],
                   cwd=one, check=True, env=env)

    # The first local header is 보고서.txt's (zip stores names in the order given): change one
    # byte in the middle of its data.
    with open(os.path.join(base, "two.zip"), "rb") as f:
        data = bytearray(f.read())
    name_length = int.from_bytes(data[26:28], "little")
    extra_length = int.from_bytes(data[28:30], "little")
    packed = int.from_bytes(data[18:22], "little")
    start = 30 + name_length + extra_length
    data[start + packed // 2] ^= 0x55
    write_file(os.path.join(base, "crc.zip"), bytes(data))

    subprocess.run(["tar", "-cf", os.path.join(base, "b.tar"), REPORT, PHOTOS], cwd=two,
                   check=True, env=env)
    subprocess.run(["gzip", "-f", os.path.join(base, "b.tar")], check=True)
    subprocess.run(["7zz", "a", "-bso0", "-bsp0", "-ms=on", os.path.join(base, "solid.7z"),
                    REPORT, PHOTOS], cwd=two, check=True, env=env)

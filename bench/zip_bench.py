#!/usr/bin/env python3
"""The archive library's speed and memory against the tools a user would pick instead, in one
run, as ratios. Every figure is the median of --runs runs with the tools interleaved, so that
load elsewhere on the machine slows all of them alike; peak memory comes from GNU time.
Output goes to tmpfs (/dev/shm) where there is one.

1. Extraction of a ZIP of 20,000 small text files and four 40 MiB binaries made by Info-ZIP zip:
   marlox (two threads, and one for the speed-up), bsdtar -xf, 7zz x, unzip, and cp -r of the
   extracted tree. Targets: at most 0.8 x the fastest of bsdtar, 7zz and unzip, at most 1.5 x
   cp -r.
2. Listing a ZIP of 100,000 entries: marlox list, unzip -l, bsdtar -tvf, 7zz l. Targets: at
   most 0.5 x unzip -l, peak memory at most 32 MB.
3. Peak memory extracting one large entry (--big-gib, 4 GiB by default) of ZIP, GZip and BZip2,
   and of ALZ and EGG (written by our test writers, since no free program writes them).
   Target: at most 16 MB each.
4. Deflate64 (7zz writes it) on compressible and mostly incompressible data: marlox extract
   against 7zz t. Target: at most 1.2 x.

    bench/zip_bench.py [--runs 5] [--files 20000] [--binary-mib 40] [--entries 100000]
                       [--big-gib 4] [--only 1,2,3,4] [--marlox PATH]
--marlox times another build of the command line (an older one, say) instead of building this
one; the one-thread row is then left out.
A benchmark, not a test.
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

import bench_common
from bench_common import (ROOT, build_marlox, load_average, median_interleaved, run_measured,
                          scratch_folder)

sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import fixtures_alz  # noqa: E402
import fixtures_egg  # noqa: E402

MIB = 1 << 20


def have(tool):
    return shutil.which(tool) is not None


def make_tree(folder, files, binary_mib):
    """Small text files of 0.5 to 7 KB in folders of 200, and four binaries of which seven
    eighths are random."""
    rng = random.Random(11)
    words = [w.encode() for w in "zip archive 압축 해제 entry folder data text speed file list".split()]
    for count in range(files):
        path = os.path.join(folder, "text", "d%03d" % (count // 200), "f%05d.txt" % count)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        body = b" ".join(rng.choice(words) for _ in range(rng.randrange(500, 7000) // 6))
        with open(path, "wb") as f:
            f.write(body)
    os.makedirs(os.path.join(folder, "bin"))
    for i in range(4):
        with open(os.path.join(folder, "bin", "blob%d.bin" % i), "wb") as f:
            left = binary_mib * MIB
            while left > 0:
                piece = rng.randbytes(7 << 17) + bytes([i]) * (1 << 17)
                f.write(piece[:left])
                left -= len(piece)


def ratio(ours, theirs):
    return ours / theirs if theirs > 0 else float("inf")


def verdict(value, limit):
    return "met" if value <= limit else "NOT met"


def extraction(work, args):
    tree = os.path.join(work, "tree")
    os.makedirs(tree)
    make_tree(tree, args.files, args.binary_mib)
    archive = os.path.join(work, "mixed.zip")
    subprocess.run(["zip", "-q", "-r", archive, "."], cwd=tree, check=True)
    out = os.path.join(work, "out")

    def clean():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    tools = [
        ("marlox", [bench_common.MARLOX, "extract", "-o", out, archive]),
        ("marlox 1 thread",
         [bench_common.MARLOX, "extract", "--threads", "1", "-o", out, archive]),
        ("bsdtar", ["bsdtar", "-xf", archive, "-C", out]),
        ("7zz", ["7zz", "x", "-y", "-o" + out, archive]),
        ("unzip", ["unzip", "-q", "-o", archive, "-d", out]),
        ("cp -r", ["cp", "-r", tree, out]),
    ]
    tools = [t for t in tools if (t[0] == "marlox" or have(t[1][0])) and
             (t[0] != "marlox 1 thread" or not args.marlox)]
    results = median_interleaved([(command, subprocess.DEVNULL, clean) for _, command in tools],
                                 args.runs)
    clean()
    subprocess.run([bench_common.MARLOX, "extract", "-o", out, archive],
                   stdout=subprocess.DEVNULL, check=True)
    if subprocess.run(["diff", "-r", "-q", tree, out], stdout=subprocess.DEVNULL).returncode:
        raise RuntimeError("marlox extracted the tree wrongly")
    figures = dict(zip((name for name, _ in tools), results))
    print(f"\n1. Extraction: {os.path.getsize(archive) / MIB:.0f} MiB ZIP, {args.files} text files"
          f" and 4 x {args.binary_mib} MiB binaries, median of {args.runs}")
    for name, (seconds, peak) in figures.items():
        print(f"   {name:16} {seconds:6.3f} s  {peak:6.1f} MB")
    ours = figures["marlox"][0]
    peers = [figures[n][0] for n in ("bsdtar", "7zz", "unzip") if n in figures]
    if peers:
        value = ratio(ours, min(peers))
        print(f"   marlox / fastest of bsdtar, 7zz, unzip: {value:.2f} (target 0.8: "
              f"{verdict(value, 0.8)})")
    if "cp -r" in figures:
        value = ratio(ours, figures["cp -r"][0])
        print(f"   marlox / cp -r: {value:.2f} (target 1.5: {verdict(value, 1.5)})")
    if "marlox 1 thread" in figures:
        print(f"   speed-up of the second thread: "
              f"{ratio(figures['marlox 1 thread'][0], ours):.2f} x")
    shutil.rmtree(tree)
    os.remove(archive)
    shutil.rmtree(out, ignore_errors=True)


def listing(work, args):
    archive = os.path.join(work, "many.zip")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(args.entries):
            z.writestr("d%03d/e%06d.txt" % (i % 500, i), b"entry %d\n" % i)
    tools = [
        ("marlox list", [bench_common.MARLOX, "list", archive]),
        ("unzip -l", ["unzip", "-l", archive]),
        ("bsdtar -tvf", ["bsdtar", "-tvf", archive]),
        ("7zz l", ["7zz", "l", archive]),
    ]
    tools = [t for t in tools if t[0].startswith("marlox") or have(t[1][0])]
    results = median_interleaved([(command, subprocess.DEVNULL, None) for _, command in tools],
                                 args.runs)
    figures = dict(zip((name for name, _ in tools), results))
    print(f"\n2. Listing {args.entries} entries, median of {args.runs}")
    for name, (seconds, peak) in figures.items():
        print(f"   {name:16} {seconds:6.3f} s  {peak:6.1f} MB")
    ours, peak = figures["marlox list"]
    if "unzip -l" in figures:
        value = ratio(ours, figures["unzip -l"][0])
        print(f"   marlox / unzip -l: {value:.2f} (target 0.5: {verdict(value, 0.5)})")
    print(f"   marlox peak memory: {peak:.1f} MB (target 32: {verdict(peak, 32)})")
    os.remove(archive)


def zeros(total, piece=4 * MIB):
    block = bytes(piece)
    left = total
    while left > 0:
        yield block[:min(left, piece)]
        left -= piece


def deflated(total):
    """The raw deflate stream of total zero bytes, and their CRC-32, without holding them."""
    c = zlib.compressobj(1, zlib.DEFLATED, -15)
    parts, crc = [], 0
    for block in zeros(total):
        crc = zlib.crc32(block, crc)
        parts.append(c.compress(block))
    parts.append(c.flush())
    return b"".join(parts), crc


def write_big_inputs(work, size):
    """One entry of size zero bytes in each format; returns {format: path}."""
    made = {}
    data = os.path.join(work, "big.bin")
    packed, crc = deflated(size)

    path = os.path.join(work, "big.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        with z.open("big.bin", "w", force_zip64=True) as w:
            for block in zeros(size):
                w.write(block)
    made["ZIP"] = path

    for name, tool in (("GZip", "gzip"), ("BZip2", "bzip2")):
        if not have(tool):
            continue
        suffix = ".gz" if tool == "gzip" else ".bz2"
        with open(data + suffix, "wb") as out:
            compressor = subprocess.Popen([tool, "-1", "-c"], stdin=subprocess.PIPE, stdout=out)
            for block in zeros(size):
                compressor.stdin.write(block)
            compressor.stdin.close()
            if compressor.wait() != 0:
                raise RuntimeError(f"{tool} failed")
        made[name] = data + suffix

    # ALZ: one deflate entry with 8-byte sizes.
    path = os.path.join(work, "big.alz")
    entry = fixtures_alz.entry("big.bin", b"", "deflate", width=8, crc=crc, stored=packed)
    # The writer took the size of the data it was given: put the real one in.
    entry = entry[:-len(packed) - len("big.bin") - 8] + size.to_bytes(8, "little") + entry[-len(
        packed) - len("big.bin"):]
    with open(path, "wb") as f:
        f.write(fixtures_alz.archive(entry))
    made["ALZ"] = path

    # EGG: the entry's size is 64-bit, its blocks' 32-bit: blocks of at most 1 GiB.
    path = os.path.join(work, "big.egg")
    with open(path, "wb") as f:
        f.write(fixtures_egg._header())
        f.write(fixtures_egg._file("big.bin", size) + fixtures_egg._end())
        left = size
        while left > 0:
            n = min(left, 1 << 30)
            block_packed, block_crc = deflated(n)
            f.write(struct.pack("<IBBIII", fixtures_egg.BLOCK, 1, 0, n, len(block_packed),
                                block_crc) + struct.pack("<I", fixtures_egg.END) + block_packed)
            left -= n
        f.write(fixtures_egg._end())
    made["EGG"] = path
    return made


def memory(work, args):
    size = int(args.big_gib * (1 << 30))
    inputs = write_big_inputs(work, size)
    out = os.path.join(work, "out")
    print(f"\n3. Peak memory extracting one entry of {args.big_gib:g} GiB")
    for name, path in inputs.items():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        seconds, peak = run_measured([bench_common.MARLOX, "extract", "-o", out, path])
        written = sum(os.path.getsize(os.path.join(out, f)) for f in os.listdir(out))
        if written != size:
            raise RuntimeError(f"{name}: {written} bytes written, not {size}")
        print(f"   {name:6} {seconds:6.2f} s  {peak:6.1f} MB (target 16: {verdict(peak, 16)})")
        shutil.rmtree(out, ignore_errors=True)
        os.remove(path)


def deflate64(work, args):
    if not have("7zz"):
        print("\n4. Deflate64: 7zz not found")
        return
    rng = random.Random(5)
    words = [w.encode() for w in "the of and archive 압축 해제 extract folder file entry".split()]
    text = os.path.join(work, "text.bin")
    mostly = os.path.join(work, "mostly.bin")
    with open(text, "wb") as f:
        for _ in range(100):
            f.write(b" ".join(rng.choice(words) for _ in range(160000))[:MIB])
    with open(mostly, "wb") as f:
        # Random bytes with a little text between them: 7-Zip would store random bytes alone.
        for _ in range(1600):
            f.write(rng.randbytes(60 << 10) + (b"mostly incompressible " * 200)[:4 << 10])
    out = os.path.join(work, "out")

    def clean():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    print(f"\n4. Deflate64 (7zz a -mm=Deflate64), median of {args.runs}")
    for label, source in (("compressible", text), ("mostly incompressible", mostly)):
        archive = source + ".zip"
        subprocess.run(["7zz", "a", "-tzip", "-mm=Deflate64", "-mx5", archive, source],
                       stdout=subprocess.DEVNULL, check=True)
        (ours, _), (theirs, _) = median_interleaved(
            [([bench_common.MARLOX, "extract", "-o", out, archive], subprocess.DEVNULL, clean),
             (["7zz", "t", archive], subprocess.DEVNULL, None)], args.runs)
        value = ratio(ours, theirs)
        print(f"   {label:22} marlox {ours:6.3f} s  7zz t {theirs:6.3f} s  ratio {value:.2f} "
              f"(target 1.2: {verdict(value, 1.2)})")
        os.remove(archive)
    shutil.rmtree(out, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--binary-mib", type=int, default=40)
    parser.add_argument("--entries", type=int, default=100000)
    parser.add_argument("--big-gib", type=float, default=4)
    parser.add_argument("--only", default="1,2,3,4")
    parser.add_argument("--marlox")
    args = parser.parse_args()
    parts = set(args.only.split(","))
    if args.marlox:
        bench_common.MARLOX = os.path.abspath(args.marlox)
    else:
        build_marlox()
    work = scratch_folder("marlox-zipbench-")
    print(f"load average before: {load_average()} ({os.cpu_count()} processors)")
    try:
        if "1" in parts:
            extraction(work, args)
        if "2" in parts:
            listing(work, args)
        if "3" in parts:
            memory(work, args)
        if "4" in parts:
            deflate64(work, args)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"\nload average after: {load_average()}")


if __name__ == "__main__":
    sys.exit(main())

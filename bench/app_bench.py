#!/usr/bin/env python3
"""The main program's costs around the library, under Wine with a Korean locale, in one run:

1. Listing: opening an archive of 100,000 entries into the list (the view's OpenArchive) against
   the library's own open of the same archive, in-process (bench/win/app_bench.cpp), medians.
2. Extraction: the progress dialog's job against the library's extraction alone, in-process;
   and Marlox.exe /x /d against marlox-cli.exe extract as whole processes, interleaved, medians
   (Marlox.exe's own start-up waits, 100 ms before the command line and 500 ms before the job,
   are part of the second figure).

scripts/wine-run leaves windows unmanaged in the test prefix: without a window manager on the X
server, Wine would otherwise wait two seconds for one whenever a window is hidden.

Usage: bench/app_bench.py [RUNS]
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "win64")
PREFIX = os.path.join(BUILD, "wineprefix")
BENCH = os.path.join(BUILD, "bench", "win", "marlox_app_bench.exe")
MARLOX = os.path.join(BUILD, "install", "Marlox.exe")
CLI = os.path.join(BUILD, "cli", "marlox-cli.exe")


def wine(*args, stdout=subprocess.PIPE):
    env = dict(os.environ, TZ="KST-9")
    return subprocess.run([os.path.join(ROOT, "scripts", "wine-run"), PREFIX, *args],
                          env=env, stdout=stdout, stderr=subprocess.DEVNULL, check=True, text=True)


def winpath(path):
    return "Z:" + path.replace("/", "\\")


def figures(output):
    return {k: float(v) for k, v in (line.split() for line in output.strip().splitlines())}


def make_many(path, count=100000):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(count):
            z.writestr("폴더%03d/파일%06d.txt" % (i // 1000, i), b"x" * (i % 50))


def make_big(path):
    """About 300 MB: text that deflates well, and random bytes that do not."""
    rng = random.Random(7)
    words = [b"archive ", b"\xed\x95\x9c\xea\xb8\x80 ", b"extract ", b"%d " % 12345, b"\n"]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for n in range(6):
            with z.open("text%d.txt" % n, "w") as w:
                for _ in range(40):
                    w.write(b"".join(rng.choice(words) for _ in range(200000)))
        for n in range(4):
            with z.open("random%d.bin" % n, "w") as w:
                for _ in range(30):
                    w.write(rng.randbytes(1 << 20))


def timed_process(args):
    start = time.perf_counter()
    wine(*args, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    subprocess.run(["cmake", "--preset", "win64"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", "--preset", "win64", "--target", "marlox_app_bench",
                    "Marlox", "marlox"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="marlox-app-bench-")
    xvfb = subprocess.Popen(["Xvfb", ":77", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.environ["DISPLAY"] = ":77"
    try:
        many = os.path.join(work, "many.zip")
        big = os.path.join(work, "big.zip")
        make_many(many)
        make_big(big)

        listing = figures(wine(BENCH, "list", winpath(many), str(runs)).stdout)
        print("list 100,000 entries: library open %.0f ms, open and fill the list %.0f ms: "
              "the list adds %.0f %%" % (listing["open_ms"], listing["open_and_fill_ms"],
                                         100.0 * (listing["open_and_fill_ms"] /
                                                  listing["open_ms"] - 1.0)))

        target = os.path.join(work, "out")
        job = figures(wine(BENCH, "extract", winpath(big), winpath(target), str(runs)).stdout)
        print("extract %d MB in-process: library %.0f ms, through the progress dialog %.0f ms: "
              "ratio %.3f" % (os.path.getsize(big) >> 20, job["library_extract_ms"],
                              job["dialog_extract_ms"],
                              job["dialog_extract_ms"] / job["library_extract_ms"]))

        program, cli = [], []
        for _ in range(runs):
            shutil.rmtree(target, ignore_errors=True)
            program.append(timed_process([MARLOX, "/x", "/d", winpath(target), winpath(big)]))
            shutil.rmtree(target, ignore_errors=True)
            cli.append(timed_process([CLI, "extract", "-o", winpath(target), winpath(big)]))
        print("extract as processes: Marlox.exe /x /d %.2f s, marlox-cli.exe extract %.2f s: "
              "ratio %.3f" % (statistics.median(program), statistics.median(cli),
                              statistics.median(program) / statistics.median(cli)))
    finally:
        xvfb.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

"""Archives for the main program's window tests, made with Python's zipfile and gzip.

make(out) writes into out/window/:
  listing.zip    a folder 폴더/ and three files of 1,500,000 bytes in all, with known local times
                 (14:50 and 09:05 on 2009-11-27); names in UTF-8 (zipfile sets the flag)
  legacy.zip     the name 한글.txt in code page 949 without the UTF-8 flag, as Korean Windows
                 programs write it: read in another code page it becomes other characters
  damaged.zip    listing.zip whose second central directory record is overwritten: the entries
                 before it stay readable
  empty.zip      an archive without entries
  notime.gz      gzip -n output: no name and no time (MTIME 0)
"""
import io
import os
import subprocess
import zipfile

from sample_files import write_file

FOLDER = "\ud3f4\ub354"  # 폴더
KOREAN = "\ud55c\uae00"  # 한글


def _text(size, seed):
    words = [b"alpha ", b"beta ", KOREAN.encode("utf-8") + b" ", b"%d " % seed, b"\n"]
    out = bytearray()
    i = 0
    while len(out) < size:
        out += words[(i * 7 + seed) % len(words)]
        i += 1
    return bytes(out[:size])


def _listing():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        folder = zipfile.ZipInfo(FOLDER + "/", date_time=(2009, 11, 27, 14, 50, 0))
        folder.external_attr = 0x10
        z.writestr(folder, b"")
        # 1,234,567 + 265,433 + 0 = 1,500,000 bytes.
        entries = [
            (FOLDER + "/" + KOREAN + " \ubb38\uc11c.txt", (2009, 11, 27, 14, 50, 0), 1234567),  # 한글 문서
            ("\uc544\uce68.txt", (2009, 11, 27, 9, 5, 0), 265433),  # 아침
            ("\ube48 \ud30c\uc77c.txt", (2009, 11, 27, 14, 50, 0), 0),  # 빈 파일
        ]
        for seed, (name, when, size) in enumerate(entries):
            info = zipfile.ZipInfo(name, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, _text(size, seed))
    return buffer.getvalue()


def make(out):
    base = os.path.join(out, "window")
    os.makedirs(base, exist_ok=True)

    listing = _listing()
    write_file(os.path.join(base, "listing.zip"), listing)

    class LegacyName(zipfile.ZipInfo):
        def _encodeFilenameFlags(self):
            return self.raw_name, self.flag_bits
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        info = LegacyName(KOREAN + ".txt", date_time=(2009, 11, 27, 14, 50, 0))
        info.raw_name = (KOREAN + ".txt").encode("cp949")
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, b"cp949 name")
    write_file(os.path.join(base, "legacy.zip"), buffer.getvalue())

    central = listing.rindex(b"PK\x05\x06")
    first = int.from_bytes(listing[central + 16:central + 20], "little")
    second = listing.index(b"PK\x01\x02", first + 4)
    damaged = bytearray(listing)
    damaged[second:second + 4] = b"XXXX"
    write_file(os.path.join(base, "damaged.zip"), bytes(damaged))

    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w"):
        pass
    write_file(os.path.join(base, "empty.zip"), buffer.getvalue())

    source = os.path.join(base, "readme.txt")
    write_file(source, b"no name, no time\n")
    with open(os.path.join(base, "notime.gz"), "wb") as f:
        subprocess.run(["gzip", "-n", "-c", source], stdout=f, check=True)
    os.remove(source)

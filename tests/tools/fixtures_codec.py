"""Archives read through the 7-Zip codec library, made by the tools people use: 7zz (7z solid
and not, AES-256 with and without encrypted names, a split set, tar), gcab (CAB), genisoimage
(ISO), makensis (an NSIS installer), lha (LZH), GNU tar (hard links) and Python's tarfile (TAR,
hostile names and links).

make(out) writes into out/codec/: the tree that went in (src/) and the archives.
"""
import io
import os
import random
import shutil
import subprocess
import struct
import tarfile
import zlib

from sample_files import write_file, write_sample_tree

KOREAN = "\ud55c\uae00"  # 한글


def _run(*command, cwd=None):
    # A UTF-8 locale, so that 7zz reads a Korean password from its arguments as Korean.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)


def _tar_member(tar, name, data, kind=tarfile.REGTYPE):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.size = len(data)
    info.mtime = 1600000000
    tar.addfile(info, io.BytesIO(data))


# ---- RAR 5: no free program writes it, so a small writer of ours (stored entries) -----------

def _vint(n):
    out = bytearray()
    while True:
        out.append((n & 0x7F) | (0x80 if n > 0x7F else 0))
        n >>= 7
        if not n:
            return bytes(out)


def _rar5_header(kind, body, data_size=None):
    flags = 0x02 if data_size is not None else 0
    fields = _vint(kind) + _vint(flags) + (_vint(data_size) if data_size is not None else b"") + body
    size = _vint(len(fields))
    return struct.pack("<I", zlib.crc32(size + fields)) + size + fields


def rar5(entries):
    """entries: (name, data or None for a folder, method[, algorithm version]); method 0
    stores, others are left to the reader (the data is then whatever was given)."""
    out = b"Rar!\x1a\x07\x01\x00" + _rar5_header(1, _vint(0))
    for name, data, method, *version in entries:
        raw = name.encode("utf-8")
        if data is None:
            body = (_vint(0x01 | 0x02) + _vint(0) + _vint(0x10) + struct.pack("<I", 1600000000)
                    + _vint(0) + _vint(0) + _vint(len(raw)) + raw)
            out += _rar5_header(2, body)
            continue
        body = (_vint(0x02 | 0x04) + _vint(len(data)) + _vint(0x20)
                + struct.pack("<II", 1600000000, zlib.crc32(data))
                + _vint(method << 7 | (version[0] if version else 0))
                + _vint(0) + _vint(len(raw)) + raw)
        out += _rar5_header(2, body, len(data)) + data
    return out + _rar5_header(5, _vint(0))


# ---- RAR 4 (the format before RAR 5), stored entries likewise --------------------------------

def _rar4_block(kind, flags, body, add=b""):
    rest = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(rest) & 0xFFFF) + rest + add


def rar4(entries):
    dos_time = (2020 - 1980) << 25 | 9 << 21 | 13 << 16 | 21 << 11 | 26 << 5 | 20
    out = b"Rar!\x1a\x07\x00" + _rar4_block(0x73, 0, bytes(6))
    for name, data in entries:
        raw = name.replace("/", "\\").encode("ascii")
        folder = data is None
        data = data or b""
        # 0x8000: sizes follow; 0xE0: a folder; version 2.0, method 0x30 stores.
        flags = 0x8000 | (0xE0 if folder else 0)
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data), dos_time, 20,
                           0x30, len(raw), 0x10 if folder else 0x20) + raw
        out += _rar4_block(0x74, flags, body, data)
    return out + _rar4_block(0x7B, 0, b"")


def _patch_7z_header(path, old, new):
    """Replaces bytes in a 7z archive's plain (uncompressed) header and fixes both CRCs."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    offset, size = struct.unpack_from("<QQ", data, 12)
    start = 32 + offset
    header = bytes(data[start:start + size])
    assert header.count(old) == 1, "the header holds the value once"
    header = header.replace(old, new)
    data[start:start + size] = header
    struct.pack_into("<I", data, 28, zlib.crc32(header))
    struct.pack_into("<I", data, 8, zlib.crc32(bytes(data[12:32])))
    with open(path, "wb") as f:
        f.write(bytes(data))


# ---- LZH with Unicode names: Windows archivers add extended headers 0x44 (file name) and 0x45
# (folder name) in UTF-16LE and leave a row of '_' as the code-page name; lha writes neither, so a
# small writer of ours (level 2 headers, stored data) --------------------------------------------

def _crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def lzh_unicode(entries):
    """entries: (unicode name, data, code-page name bytes, unicode folder or None)."""
    out = b""
    for name, data, narrow, folder in entries:
        # The header's own CRC first (filled in below), as Windows archivers write it.
        extensions = [(0x00, b"\x00\x00"), (0x01, narrow)]
        if folder is not None:
            extensions.append((0x02, b"_" * len(folder) + b"\xff"))
            extensions.append((0x45, folder.encode("utf-16-le") + b"\xff\xff"))
        if name is not None:
            extensions.append((0x44, name.encode("utf-16-le")))
        chain = b""
        sizes = [len(body) + 3 for _, body in extensions] + [0]
        for (kind, body), next_size in zip(extensions, sizes[1:]):
            chain += bytes([kind]) + body + struct.pack("<H", next_size)
        header = (b"-lh0-" + struct.pack("<IIIBB", len(data), len(data), 1600000000, 0x20, 2)
                  + struct.pack("<HBH", _crc16(data), ord("W"), sizes[0]) + chain)
        header = bytearray(struct.pack("<H", len(header) + 2) + header)
        struct.pack_into("<H", header, 27, _crc16(bytes(header)))
        out += bytes(header) + data
    return out + b"\x00"


def make(out):
    base = os.path.join(out, "codec")
    shutil.rmtree(base, ignore_errors=True)
    rng = random.Random(7)
    src = os.path.join(base, "src")
    words = [b"codec ", b"archive ", KOREAN.encode() + b" ", b"bridge ", b"0123456789\n"]
    files = write_sample_tree(src, rng, words, 6000, 40000)
    text = files["a.txt"]
    os.makedirs(os.path.join(src, "empty folder"))
    for root, folders, names in os.walk(src):
        for name in folders + names:
            os.utime(os.path.join(root, name), (1600000000, 1600000000))
    everything = sorted(os.listdir(src))

    def seven(name, *options):
        _run("7zz", "a", "-bd", *options, os.path.join(base, name), *everything, cwd=src)

    seven("solid.7z", "-ms=on", "-m0=lzma2")
    seven("nonsolid.7z", "-ms=off", "-m0=lzma2")
    seven("aes.7z", "-psecret", "-ms=off")
    seven("aes-names.7z", "-psecret", "-mhe=on")
    # Stored and encrypted: a wrong password is only found by the CRC, after the data.
    _run("7zz", "a", "-bd", "-psecret", "-ms=off", "-mx=0", os.path.join(base, "aes-stored.7z"),
         "a.txt", cwd=src)
    seven("korean-password.7z", "-p" + KOREAN + "\uc554\ud638", "-mhe=on")  # 한글암호
    seven("split.7z", "-v20k", "-ms=on", "-mx=0")
    seven("seven.tar", "-ttar")

    # A self-extracting 7z program whose stub holds gzip's signature first (as real stubs do,
    # with a compressed resource inside): gzip bytes at 87,557, the archive at 213,504.
    stub = bytearray(b"MZ" + random.Random(3).randbytes(213502))
    stub[87557:87567] = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03"
    with open(os.path.join(base, "solid.7z"), "rb") as f:
        write_file(os.path.join(base, "stub-gzip.exe"), bytes(stub) + f.read())

    # A 7z archive with damaged data: one byte of the packed stream flipped.
    with open(os.path.join(base, "nonsolid.7z"), "rb") as f:
        damaged = bytearray(f.read())
    damaged[64] ^= 0xFF
    write_file(os.path.join(base, "damaged.7z"), bytes(damaged))
    # The same cut short: its directory (at the end) is gone.
    write_file(os.path.join(base, "cut.7z"), bytes(damaged[:len(damaged) // 2]))

    # gcab keeps the paths it is given, without folder entries.
    _run("gcab", "-c", "-z", os.path.join(base, "files.cab"), "a.txt", "sub/b.bin",
         "sub/deeper/c.txt", cwd=src)
    _run("genisoimage", "-quiet", "-J", "-R", "-o", os.path.join(base, "image.iso"), src)
    _run("lha", "-aq", os.path.join(base, "files.lzh"), "a.txt", "sub", cwd=src)

    nsis = os.path.join(base, "nsis-work")
    os.makedirs(nsis)
    with open(os.path.join(nsis, "setup.nsi"), "w") as f:
        f.write('OutFile "%s"\nInstallDir "$TEMP\\codec"\nSetCompressor /SOLID lzma\n'
                'Section\nSetOutPath "$INSTDIR"\nFile "%s"\nFile "%s"\nSectionEnd\n'
                % (os.path.join(base, "setup.exe"), os.path.join(src, "a.txt"),
                   os.path.join(src, "sub", "deeper", "c.txt")))
    _run("makensis", "-V1", os.path.join(nsis, "setup.nsi"))
    shutil.rmtree(nsis)

    write_file(os.path.join(base, "stored.rar"),
         rar5([("sub", None, 0), ("sub/deeper", None, 0), ("a.txt", files["a.txt"], 0),
               ("sub/b.bin", files["sub/b.bin"], 0),
               ("sub/deeper/c.txt", files["sub/deeper/c.txt"], 0)]))
    write_file(os.path.join(base, "stored4.rar"),
         rar4([("sub", None), ("sub/deeper", None), ("a.txt", files["a.txt"]),
               ("sub/b.bin", files["sub/b.bin"]), ("sub/deeper/c.txt", files["sub/deeper/c.txt"])]))
    # The same with one byte of a.txt's stored data changed: its CRC no longer matches.
    with open(os.path.join(base, "stored.rar"), "rb") as f:
        damaged_rar = bytearray(f.read())
    damaged_rar[damaged_rar.index(files["a.txt"][:64]) + 100] ^= 0x01
    write_file(os.path.join(base, "damaged.rar"), bytes(damaged_rar))
    # A compressed entry of an algorithm version no decoder knows (5; RAR 5 has 0, RAR 7 has
    # 1) between two stored ones: the entry fails on its own and the others come out.
    write_file(os.path.join(base, "method.rar"),
         rar5([("a.txt", files["a.txt"], 0), ("packed.bin", b"\x55" * 300, 3, 5),
               ("sub/deeper/c.txt", files["sub/deeper/c.txt"], 0)]))

    # TAR entries that try to leave the target folder, between two good ones; and a name long
    # enough that its target reaches the path limit.
    with tarfile.open(os.path.join(base, "hostile.tar"), "w", format=tarfile.GNU_FORMAT) as tar:
        _tar_member(tar, "good1.txt", b"one\n")
        _tar_member(tar, "../escaped.txt", b"out\n")
        _tar_member(tar, "sub/../../escaped2.txt", b"out\n")
        _tar_member(tar, "/absolute.txt", b"out\n")
        _tar_member(tar, "good2.txt", b"two\n")
    with tarfile.open(os.path.join(base, "long.tar"), "w", format=tarfile.GNU_FORMAT) as tar:
        _tar_member(tar, "d" * 100 + "/" + "n" * 150 + ".txt", b"long\n")
    # Its second header broken (a zero inside the size field): the library's TAR reader fails
    # the open after it has read the long name, and must not be asked for items afterwards.
    with open(os.path.join(base, "long.tar"), "rb") as f:
        broken = bytearray(f.read())
    broken[1024 + 130] = 0
    write_file(os.path.join(base, "broken-header.tar"), bytes(broken))

    # A file entry blocks the folder a later entry needs; the entry after that is fine.
    with tarfile.open(os.path.join(base, "blocked.tar"), "w", format=tarfile.GNU_FORMAT) as tar:
        _tar_member(tar, "x", b"a file\n")
        _tar_member(tar, "x/y.txt", b"under a file\n")
        _tar_member(tar, "z.txt", b"after\n")

    # Many entries behind a password, stored one by one: a wrong password stops at the first
    # and leaves a long tail of entries that are never written.
    many = os.path.join(base, "many-work")
    for i in range(40):
        write_file(os.path.join(many, "f%02d.txt" % i), b"entry %d\n" % i * 50)
    _run("7zz", "a", "-bd", "-psecret", "-ms=off", os.path.join(base, "many-aes.7z"), ".",
         cwd=many)
    shutil.rmtree(many)

    # A solid 7z whose first entries' data is damaged while the last ones are selected alone.
    with open(os.path.join(base, "solid.7z"), "rb") as f:
        damaged_solid = bytearray(f.read())
    damaged_solid[40] ^= 0xFF
    write_file(os.path.join(base, "damaged-solid.7z"), bytes(damaged_solid))

    # Real hard links as GNU tar stores them (a link record without data), the second one in a
    # folder, followed by a plain file.
    links = os.path.join(base, "links-work")
    write_file(os.path.join(links, "orig.txt"), text[:3000])
    os.makedirs(os.path.join(links, "sub"))
    os.link(os.path.join(links, "orig.txt"), os.path.join(links, "hard.txt"))
    os.link(os.path.join(links, "orig.txt"), os.path.join(links, "sub", "hard2.txt"))
    write_file(os.path.join(links, "last.txt"), b"last\n")
    _run("tar", "--format=gnu", "-cf", os.path.join(base, "hardlinks.tar"), "orig.txt",
         "hard.txt", "sub/hard2.txt", "last.txt", cwd=links)
    shutil.rmtree(links)
    # A hard link to a name the archive does not hold.
    with tarfile.open(os.path.join(base, "dangling.tar"), "w", format=tarfile.GNU_FORMAT) as tar:
        info = tarfile.TarInfo("lost.txt")
        info.type = tarfile.LNKTYPE
        info.linkname = "nowhere.txt"
        tar.addfile(info)
        _tar_member(tar, "kept.txt", b"kept\n")

    # Symbolic links out of the target, each followed by an entry through it.
    with tarfile.open(os.path.join(base, "symlinks.tar"), "w", format=tarfile.GNU_FORMAT) as tar:
        for name, target in (("up", ".."), ("upup", "../.."), ("abs", "/tmp")):
            info = tarfile.TarInfo(name)
            info.type = tarfile.SYMTYPE
            info.linkname = target
            tar.addfile(info)
            _tar_member(tar, name + "/marlox-codec-escape.txt", b"escaped\n")
        _tar_member(tar, "inside.txt", b"inside\n")

    write_file(os.path.join(base, "unicode.lzh"),
         lzh_unicode([(KOREAN + " name.txt", files["sub/deeper/c.txt"], b"__ name.txt", None),
                      (KOREAN + ".txt", files[KOREAN + ".txt"], b"__.txt", KOREAN + "\uD3F4\uB354"),
                      (None, files["a.txt"][:5000], b"plain.txt", None)]))

    # TAR records that hold no file: a GNU volume label, and a Solaris ACL record named after
    # the folder it describes (type A, its ACL text as data), before the folder itself.
    _run("tar", "--format=gnu", "-V", "Backup 2020", "-cf", os.path.join(base, "label.tar"),
         "a.txt", "sub/deeper/c.txt", cwd=src)
    with tarfile.open(os.path.join(base, "acl.tar"), "w", format=tarfile.USTAR_FORMAT) as tar:
        _tar_member(tar, "sub", b"01000003\0user::rwx,group::r-x,other::r-x\0", kind=b"A")
        _tar_member(tar, "sub", b"", kind=tarfile.DIRTYPE)
        _tar_member(tar, "sub/b.bin", files["sub/b.bin"])
    # Sparse files as GNU tar stores them: PAX format 1.0 (which the library does not expand)
    # and the old GNU format (which it does). 3 MiB, mostly holes.
    sparse = os.path.join(base, "sparse-work")
    os.makedirs(sparse)
    with open(os.path.join(sparse, "sparse.bin"), "wb") as f:
        f.seek(1000000)
        f.write(b"middle")
        f.seek(3 * 1024 * 1024 - 3)
        f.write(b"end")
    for name, form in (("sparse-pax.tar", "pax"), ("sparse-gnu.tar", "gnu")):
        _run("tar", "--format=" + form, "-S", "-cf", os.path.join(base, name), "sparse.bin",
             cwd=sparse)
    shutil.copy(os.path.join(sparse, "sparse.bin"), os.path.join(src, "..", "sparse.bin"))
    shutil.rmtree(sparse)

    # Rock Ridge as genisoimage writes it: names longer than a directory record holds (continued
    # in another record), folders nested deeper than ISO 9660 allows (moved to rr_moved, an
    # empty file in their place), and zisofs-compressed files (mkzftree, then -z).
    iso = os.path.join(base, "iso-work")
    for i in "abc":
        write_file(os.path.join(iso, "long", "n" * 180 + "_" + i + ".txt"), b"file " + i.encode())
    write_file(os.path.join(iso, "deep", *"12345678", "9", "leaf.txt"), b"deep leaf\n")
    write_file(os.path.join(iso, "plain", "big.txt"), text)
    _run("mkzftree", os.path.join(iso, "plain"), os.path.join(iso, "zisofs"))
    for name, tree, options in (("rr-long.iso", "long", ()), ("rr-deep.iso", "deep", ()),
                                ("zisofs.iso", "zisofs", ("-z",))):
        _run("genisoimage", "-quiet", "-R", *options, "-o", os.path.join(base, name),
             os.path.join(iso, tree))
    shutil.rmtree(iso)

    # Modification times of 2^63 and more, which no system time can hold.
    for name, value in (("time-top.7z", 0xFFFFFFFFFFFFFFFF), ("time-half.7z", 1 << 63)):
        times = os.path.join(base, "time-work")
        write_file(os.path.join(times, "t.txt"), b"timeless\n")
        os.utime(os.path.join(times, "t.txt"), (1600000000, 1600000000))
        _run("7zz", "a", "-bd", "-mhc=off", "-mtc=off", "-mta=off",
             os.path.join(base, name), "t.txt", cwd=times)
        shutil.rmtree(times)
        filetime = (1600000000 + 11644473600) * 10000000
        _patch_7z_header(os.path.join(base, name), struct.pack("<Q", filetime),
                         struct.pack("<Q", value))

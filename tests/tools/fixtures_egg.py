"""EGG fixtures written by our own small writer: no free program writes the format.

make(out) writes into out/egg/: solid and non-solid archives, encrypted archives (traditional,
AES-128, AES-256, LEA-128, LEA-256), bzip2 blocks, a split set, archive comments and other
records that say their own size, damaged variants, and the trees the archives must extract to
(solid_src/, crypt_src/, bzip2_src/, split_src/).

AES comes from the openssl command (ECB over our own counter blocks: WinZip AES counts little
endian, which no stock counter mode does); PBKDF2 and HMAC from Python's hashlib and hmac. No
tool here offers LEA: _lea_encrypt below is written from the standard and checked against its
published vectors before any fixture is made with it.
"""
import bz2
import hashlib
import hmac
import lzma
import os
import random
import struct
import subprocess
import zlib

from fixtures_alz import encrypt as traditional_encrypt
from fixtures_crypto import plaintext

from sample_files import write_file

FILE_HEADER = 0x0A8590E3
NAME_RECORD = 0x0A8590E3 ^ 0  # the reader does not examine it
INFO_RECORD = 0x2C86950B
BLOCK = 0x02B50C13
END = 0x08E28222
SOLID = 0x24E5A060
SPLIT = 0x24F5A262
ENCRYPTION = 0x08D1470F
COMMENT = 0x04C63672
DUMMY = 0x07463307
POSIX_INFO = 0x1EE922E5
GLOBAL_ENCRYPTION = 0x08D144A8  # an archive-wide encryption record: never to be read past
PASSWORD = b"secret"
FILETIME_2023 = (1700000000 + 11644473600) * 10000000


def _header(solid=False):
    data = struct.pack("<IHII", 0x41474745, 0x0100, 0x12345678, 0)
    if solid:
        data += struct.pack("<IBH", SOLID, 0, 0) + struct.pack("<I", END)
    return data + struct.pack("<I", END)


def _file(name, length, attributes=0):
    raw = name.encode("utf-8") if isinstance(name, str) else name
    return (struct.pack("<IIQ", FILE_HEADER, 1, length) + struct.pack("<IBH", 0x0A8590E3, 0, len(raw)) + raw
            + struct.pack("<IBHQB", INFO_RECORD, 0, 9, FILETIME_2023, attributes))


def deflate(data):
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def lzma_zip(data):
    # The ZIP form: version, properties size 5, then the properties and the raw coded data.
    props = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", 1 << 16)
    coded = lzma.compress(data, format=lzma.FORMAT_RAW,
                          filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}])
    return struct.pack("<BBH", 9, 20, 5) + props + coded


def _block(method, data, packed, crc=None):
    if crc is None:
        crc = zlib.crc32(data)
    return struct.pack("<IBBIII", BLOCK, method, 0, len(data), len(packed), crc) + struct.pack("<I", END) + packed


def _end():
    return struct.pack("<I", END)


# ---- encryption ----------------------------------------------------------------------------

def _aes_ecb(key, blocks):
    return subprocess.run(["openssl", "enc", "-aes-%d-ecb" % (8 * len(key)), "-nopad", "-K",
                           key.hex()], input=blocks, stdout=subprocess.PIPE, check=True).stdout


def winzip_aes(data, password, salt, key_length):
    """WinZip AES: keys and verifier from PBKDF2-HMAC-SHA1, counter mode with a little-endian
    counter from 1, HMAC-SHA1 over the ciphertext cut to ten bytes.
    Returns (verifier, ciphertext, code)."""
    derived = hashlib.pbkdf2_hmac("sha1", password, salt, 1000, 2 * key_length + 2)
    key, mac_key, verifier = derived[:key_length], derived[key_length:-2], derived[-2:]
    counters = b"".join(struct.pack("<QQ", i + 1, 0) for i in range((len(data) + 15) // 16))
    stream = _aes_ecb(key, counters)
    cipher = bytes(p ^ k for p, k in zip(data, stream))
    return verifier, cipher, hmac.new(mac_key, cipher, hashlib.sha1).digest()[:10]


_LEA_DELTA = [0xc3efe9db, 0x44626b02, 0x79e27c8a, 0x78df30ec,
              0x715ea49e, 0xc785da0a, 0xe04ef22a, 0xe5c40957]


def _rol(x, n):
    n %= 32
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


def _lea_round_keys(key):
    words = len(key) // 4
    t = list(struct.unpack("<%dI" % words, key))
    turns = [1, 3, 6, 11, 13, 17]
    keys = []
    for i in range({4: 24, 6: 28, 8: 32}[words]):
        delta = _LEA_DELTA[i % words]
        if words == 4:
            for j in range(4):
                t[j] = _rol((t[j] + _rol(delta, i + j)) & 0xFFFFFFFF, turns[j])
            keys.append((t[0], t[1], t[2], t[1], t[3], t[1]))
        else:
            picked = [j if words == 6 else (6 * i + j) % 8 for j in range(6)]
            for j, k in enumerate(picked):
                t[k] = _rol((t[k] + _rol(delta, i + j)) & 0xFFFFFFFF, turns[j])
            keys.append(tuple(t[k] for k in picked))
    return keys


def _lea_encrypt(keys, block):
    x = list(struct.unpack("<4I", block))
    for k in keys:
        x = [_rol(((x[0] ^ k[0]) + (x[1] ^ k[1])) & 0xFFFFFFFF, 9),
             _rol(((x[1] ^ k[2]) + (x[2] ^ k[3])) & 0xFFFFFFFF, 27),
             _rol(((x[2] ^ k[4]) + (x[3] ^ k[5])) & 0xFFFFFFFF, 29), x[0]]
    return struct.pack("<4I", *x)


for _key, _plain, _cipher in (
        ("0f1e2d3c4b5a69788796a5b4c3d2e1f0", "101112131415161718191a1b1c1d1e1f",
         "9fc84e3528c6c6185532c7a704648bfd"),
        ("0f1e2d3c4b5a69788796a5b4c3d2e1f0f0e1d2c3b4a5968778695a4b3c2d1e0f",
         "303132333435363738393a3b3c3d3e3f", "d651aff647b189c13a8900ca27f9e197")):
    assert _lea_encrypt(_lea_round_keys(bytes.fromhex(_key)), bytes.fromhex(_plain)).hex() == _cipher


def egg_lea(data, password, salt, key_length):
    """EGG's LEA methods: WinZip AES's keys, verifier and code, LEA in counter mode with a
    big-endian counter from zero. Returns (verifier, ciphertext, code)."""
    derived = hashlib.pbkdf2_hmac("sha1", password, salt, 1000, 2 * key_length + 2)
    key, mac_key, verifier = derived[:key_length], derived[key_length:-2], derived[-2:]
    keys = _lea_round_keys(key)
    stream = b"".join(_lea_encrypt(keys, i.to_bytes(16, "big"))
                      for i in range((len(data) + 15) // 16))
    cipher = bytes(p ^ k for p, k in zip(data, stream))
    return verifier, cipher, hmac.new(mac_key, cipher, hashlib.sha1).digest()[:10]


class Cipher:
    """One entry's encryption: its record, and the packed data of each of its blocks. Every
    block is encrypted from a fresh state with the same key data, as the reader decrypts it."""

    def __init__(self, kind, crc, seed, password=PASSWORD):
        self.kind, self.crc, self.password = kind, crc, password
        salt_length = {"zip": 0, "aes128": 8, "aes256": 16, "lea128": 8, "lea256": 16}[kind]
        self.salt = random.Random(seed).randbytes(salt_length)
        self.seed = seed
        self.key_data = None

    def block(self, packed):
        if self.kind == "zip":
            # The 12-byte header goes to the key data with the CRC whose top byte it checks.
            out = traditional_encrypt(packed, self.password, self.crc >> 24, self.seed)
            key_data = out[:12] + struct.pack("<I", self.crc)
            packed = out[12:]
        else:
            length = 16 if self.kind.endswith("128") else 32
            encrypt = egg_lea if self.kind.startswith("lea") else winzip_aes
            verifier, packed, code = encrypt(packed, self.password, self.salt, length)
            key_data = self.salt + verifier + code
        assert self.key_data in (None, key_data), "blocks of one entry share its key data"
        self.key_data = key_data
        return packed

    def record(self, flip=None):
        method = {"zip": 0, "aes128": 1, "aes256": 2, "lea128": 5, "lea256": 6}[self.kind]
        key = bytearray(self.key_data)
        if flip is not None:
            key[flip] ^= 1
        return struct.pack("<IBHB", ENCRYPTION, 0, len(key) + 1, method) + bytes(key) + _end()


def _entry(name, data, blocks, cipher=None, flip=None):
    """A non-solid entry: blocks is a list of (method, plain piece, packed piece)."""
    packed = [(m, piece, cipher.block(p) if cipher else p) for m, piece, p in blocks]
    record = cipher.record(flip) if cipher else b""
    return (_file(name, len(data)) + record + _end()
            + b"".join(_block(m, piece, p) for m, piece, p in packed))


# ---- split sets ----------------------------------------------------------------------------

def split(body, cuts, base_id=0x5A170000):
    """The volumes of a split set holding body (everything after the archive header): each
    starts with the same 33 bytes (archive header, split information with the neighbours'
    identifiers, end record); body is cut at the given offsets."""
    pieces = [body[a:b] for a, b in zip([0] + cuts, cuts + [len(body)])]
    volumes = []
    for i, piece in enumerate(pieces):
        previous = base_id + i - 1 if i > 0 else 0
        following = base_id + i + 1 if i + 1 < len(pieces) else 0
        prologue = (struct.pack("<IHII", 0x41474745, 0x0100, base_id + i, 0)
                    + struct.pack("<IBHII", SPLIT, 0, 8, previous, following) + _end())
        assert len(prologue) == 33
        volumes.append(prologue + piece)
    return volumes


def make(out):
    root = os.path.join(out, "egg")
    a = b"alpha " * 3000
    b = bytes(range(256)) * 40
    c = "\ud55c\uae00 text\n".encode("utf-8") * 50

    # Solid: a folder, files inside it and beside it, the data cut across two blocks of
    # different methods, and empty entries after the last block.
    entries = [("dir/", b"", 0x80), ("dir/a.txt", a, 0), ("b.bin", b, 0), ("\ud55c\uae00.txt", c, 0),
               ("empty.txt", b"", 0), ("tail/", b"", 0x80)]
    stream = a + b + c
    cut = len(a) + 1000
    solid = _header(solid=True)
    for name, data, attributes in entries:
        solid += _file(name, len(data), attributes) + _end()
    solid += _block(1, stream[:cut], deflate(stream[:cut])) + _block(4, stream[cut:], lzma_zip(stream[cut:]))
    write_file(os.path.join(root, "solid.egg"), solid + _end())
    for name, data, attributes in entries:
        path = os.path.join(root, "solid_src", name)
        if attributes & 0x80:
            os.makedirs(path, exist_ok=True)
        else:
            write_file(path, data)

    # The same entries without the solid record, each file in a block of its own: what the
    # solid pass must say to the host is what the common loop says for this one.
    plain = _header()
    for name, data, attributes in entries:
        plain += _file(name, len(data), attributes) + _end()
        if data:
            plain += _block(1, data, deflate(data))
    write_file(os.path.join(root, "plain.egg"), plain + _end())

    # Solid with an unknown block method, and with a damaged block CRC.
    bad = _header(solid=True) + _file("x.txt", len(a)) + _end()
    write_file(os.path.join(root, "solid-method2.egg"), bad + _block(2, a, a) + _end())
    write_file(os.path.join(root, "solid-badcrc.egg"), bad + _block(1, a, deflate(a), crc=0x1234) + _end())

    # Non-solid: one entry in two blocks; the first block's method byte says stored but every
    # block is decoded with the last block's method.
    half = len(a) // 2
    first_header = _file("two.txt", len(a))
    first_blocks = _block(0, a[:half], deflate(a[:half])) + _block(1, a[half:], deflate(a[half:]))
    second = _file("b.bin", len(b)) + _end() + _block(4, b, lzma_zip(b))
    two = _header() + first_header + _end() + first_blocks + second + _end()
    write_file(os.path.join(root, "two-blocks.egg"), two)
    # An archive-wide encryption record has the shape of the records that are read past, but
    # reading past it would hand ciphertext to the decoders.
    write_file(os.path.join(root, "unknown-record.egg"),
           _header() + _sized(GLOBAL_ENCRYPTION, b"\0" * 20) + two[18:])
    _make_comments(root, first_header, first_blocks, second)
    write_file(os.path.join(root, "method3.egg"), _header() + _file("m.txt", len(a)) + _end() + _block(3, a, a) + _end())
    write_file(os.path.join(root, "too-long.egg"), _header() + _file("l.txt", 10) + _end() + _block(0, a, a) + _end())
    write_file(os.path.join(root, "short-file.egg"), _header() + _file("s.txt", len(a) + 5) + _end() + _block(0, a, a) + _end())
    write_file(os.path.join(root, "name779.egg"), _header() + _file("n" * 779, 1) + _end() + _block(0, b"n", b"n") + _end())
    write_file(os.path.join(root, "name780.egg"), _header() + _file("n" * 780, 1) + _end() + _block(0, b"n", b"n") + _end())
    # Key data shorter than the AES-256 and LEA-256 layouts; an encryption method the format
    # does not define.
    for name, method in (("short-key.egg", 2), ("short-lea-key.egg", 6), ("method-3-key.egg", 3)):
        key = struct.pack("<IBHB", 0x08D1470F, 0, 9 if method != 3 else 29, method)
        key += b"\0" * (8 if method != 3 else 28) + _end()
        write_file(os.path.join(root, name),
               _header() + _file("k.txt", 1) + key + _end() + _block(0, b"k", b"k") + _end())

    _make_encrypted(root)
    _make_split(root)


def _sized(identifier, data, wide=False):
    """A record that says its own size: a flag byte, then a 16-bit size, or with the flag's
    lowest bit set a 32-bit one."""
    if wide:
        return struct.pack("<IBI", identifier, 1, len(data)) + data
    return struct.pack("<IBH", identifier, 0, len(data)) + data


def _make_comments(root, first_header, first_blocks, second_entry):
    """two-blocks.egg with archive comments and other records that say their own size: before,
    between and after its two entries, inside a file header's records, and damaged."""
    head = _header()
    first_entry = first_header + _end() + first_blocks
    text = "\ud55c\uae00 comment\r\nsecond line".encode("utf-8")
    comment = _sized(COMMENT, text)
    records = {
        "comment-before.egg": head + comment + first_entry + second_entry + _end(),
        "comment-between.egg": head + first_entry + comment + second_entry + _end(),
        "comment-after.egg": head + first_entry + second_entry + comment + _end(),
        # A 32-bit size, and a dummy and a POSIX information record around it.
        "comment-wide.egg": (head + _sized(DUMMY, bytes(9)) + first_entry
                             + _sized(COMMENT, text, wide=True) + second_entry
                             + _sized(POSIX_INFO, bytes(20)) + _end()),
        # Only the first archive comment is shown; the file's own comment (between its header's
        # records and their end record) is not the archive's.
        "comment-file.egg": (head + first_header + _sized(COMMENT, b"file comment") + _end()
                             + first_blocks + comment + second_entry + _sized(COMMENT, b"later")
                             + _end()),
    }
    for name, data in records.items():
        write_file(os.path.join(root, name), data)
    # Damaged: the comment's text cut by the end of the file, its size field cut, and a size
    # that runs past the end of the file.
    write_file(os.path.join(root, "comment-cut.egg"), head + first_entry + comment[:-3])
    write_file(os.path.join(root, "comment-cut-size.egg"), head + first_entry + comment[:6])
    write_file(os.path.join(root, "comment-past-end.egg"),
           head + first_entry + struct.pack("<IBH", COMMENT, 0, 5000) + text + _end())


def _tree(root, files):
    for name, data in files.items():
        write_file(os.path.join(root, name), data)


def _make_encrypted(root):
    half = plaintext(5000, 4)
    files = {
        "deflate.txt": plaintext(20000, 1),
        "lzma.bin": plaintext(15000, 2),
        "stored.bin": random.Random(3).randbytes(3000),
        "bzip2.txt": plaintext(12000, 5),
        # Two blocks with the same plain data: the same ciphertext, so one authentication code
        # in the key data fits both, and each block must be decrypted from a fresh state.
        "sub/twice.txt": half + half,
    }
    _tree(os.path.join(root, "crypt_src"), files)

    blocks = {
        "deflate.txt": [(1, files["deflate.txt"], deflate(files["deflate.txt"]))],
        "lzma.bin": [(4, files["lzma.bin"], lzma_zip(files["lzma.bin"]))],
        "stored.bin": [(0, files["stored.bin"], files["stored.bin"])],
        "bzip2.txt": [(2, files["bzip2.txt"], bz2.compress(files["bzip2.txt"]))],
        "sub/twice.txt": [(0, half, half), (0, half, half)],
    }

    def entries(kind, flip=None):
        return b"".join(_entry(name, data, blocks[name], Cipher(kind, zlib.crc32(data), seed),
                               flip) for seed, (name, data) in enumerate(files.items()))

    for kind in ("zip", "aes128", "aes256", "lea128", "lea256"):
        write_file(os.path.join(root, "crypt-%s.egg" % kind), _header() + entries(kind) + _end())
    # The first byte of every entry's authentication code changed: the data decrypts, then
    # fails authentication.
    write_file(os.path.join(root, "crypt-badcode.egg"), _header() + entries("aes256", flip=18) + _end())

    # bzip2 blocks, unencrypted: one entry in two blocks, each a whole bzip2 stream.
    text = plaintext(150000, 6)
    cut = 70000
    blocks = [(2, text[:cut], bz2.compress(text[:cut])), (2, text[cut:], bz2.compress(text[cut:]))]
    write_file(os.path.join(root, "bzip2.egg"), _header() + _entry("bzip2.txt", text, blocks) + _end())
    write_file(os.path.join(root, "bzip2_src", "bzip2.txt"), text)

    # Solid with encryption records on its entries: solid blocks are never decrypted, so even
    # the right password ends in a data or CRC failure.
    a, b = files["deflate.txt"], files["bzip2.txt"]
    cipher = Cipher("aes256", 0, 7)
    block = _block(1, a + b, cipher.block(deflate(a + b)))
    solid = _header(solid=True)
    for name, data in (("a.txt", a), ("b.txt", b)):
        solid += _file(name, len(data)) + cipher.record() + _end()
    write_file(os.path.join(root, "solid-crypt.egg"), solid + block + _end())


def _make_split(root):
    big = plaintext(60000, 8)
    named = plaintext(700, 9)
    secret = plaintext(30000, 10)
    # A name that the second border cuts inside a Korean character.
    korean = "\ud55c\uae00 \ud3f4\ub354/\uc774\ub984.txt"
    files = {"big.txt": big, korean: named, "secret.bin": secret}
    _tree(os.path.join(root, "split_src"), files)
    first = _entry("big.txt", big, [(1, big, deflate(big))])
    second = _entry(korean, named, [(0, named, named)])
    third = _entry("secret.bin", secret, [(4, secret, lzma_zip(secret))],
                   Cipher("aes256", zlib.crc32(secret), 11))
    body = first + second + third + _end()
    # Borders: inside the deflate data, inside the second name (its 23 bytes of header lie
    # before it), and inside the encrypted LZMA data.
    name_at = len(first) + 23 + len("\ud55c".encode())
    cuts = [len(first) // 2, name_at + 1, len(first) + len(second) + len(third) // 2]
    for i, volume in enumerate(split(body, cuts)):
        write_file(os.path.join(root, "split%d.egg" % (i + 1)), volume)

"""Writes the seed inputs of the compound-file fuzzer: small .xls-like compound files built
byte by byte here (versions 3 and 4, plain and RC4-encrypted workbook streams, continued
records), and a few damaged ones.

Usage: make_corpus.py FOLDER
"""
import hashlib
import os
import struct
import sys

END, FREE, FATSECT, NOSTREAM = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD, 0xFFFFFFFF


def cfb(streams, version=3):
    """A compound file whose root holds the streams (name, bytes), small ones in the mini stream."""
    S = 512 if version == 3 else 4096
    big = [(n, d) for n, d in streams if len(d) >= 4096]
    small = [(n, d) for n, d in streams if 0 < len(d) < 4096]
    sectors, fat, starts = [], [], {}

    def chain(data):
        first = len(sectors)
        count = max(1, (len(data) + S - 1) // S)
        for k in range(count):
            sectors.append(data[k * S:(k + 1) * S].ljust(S, b"\0"))
            fat.append(first + k + 1 if k + 1 < count else END)
        return first

    for n, d in big:
        starts[n] = chain(d)
    mini, minifat = b"", []
    for n, d in small:
        starts[n] = len(mini) // 64
        count = (len(d) + 63) // 64
        for k in range(count):
            minifat.append(starts[n] + k + 1 if k + 1 < count else END)
        mini += d.ljust(count * 64, b"\0")
    mini_start = chain(mini) if mini else END
    minifat_start = chain(b"".join(struct.pack("<I", v) for v in minifat)) if minifat else END

    def entry(name, etype, left, right, child, start, size):
        raw = name.encode("utf-16-le")
        e = raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw) + 2, etype, 1)
        e += struct.pack("<III", left, right, child) + b"\0" * 20 + b"\0" * 16
        return e + struct.pack("<IQ", start, size)

    names = [n for n, _ in streams]
    # A right-leaning chain of siblings: valid, if not balanced.
    d = entry("Root Entry", 5, NOSTREAM, NOSTREAM, 1 if names else NOSTREAM, mini_start, len(mini))
    for i, (n, data) in enumerate(streams):
        right = i + 2 if i + 1 < len(streams) else NOSTREAM
        d += entry(n, 2, NOSTREAM, right, NOSTREAM, starts.get(n, END), len(data))
    dir_start = chain(d)
    fat_index = len(sectors)
    fat.append(FATSECT)
    sectors.append(b"")
    table = fat + [FREE] * (S // 4 - len(fat))
    sectors[fat_index] = b"".join(struct.pack("<I", v) for v in table[:S // 4])
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, version, 0xFFFE, 9 if version == 3 else 12, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 0 if version == 3 else len(d) // S, 1, dir_start, 0, 4096,
                          minifat_start, len(minifat) * 4 // S + (1 if minifat else 0), END, 0)
    header += struct.pack("<I", fat_index) + struct.pack("<I", FREE) * 108
    return header.ljust(S, b"\0") + b"".join(sectors)


def rec(rid, data):
    return struct.pack("<HH", rid, len(data)) + data


BOF = rec(0x0809, struct.pack("<HHHHII", 0x0600, 5, 0x18AF, 0x07CD, 0x80C9, 0x106))


def rc4(key, data, state=None):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 255
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for b in data:
        i = (i + 1) & 255
        j = (j + s[i]) & 255
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 255])
    return bytes(out)


def derive(password, salt):
    h0 = hashlib.md5(password.encode("utf-16-le")).digest()
    return hashlib.md5((h0[:5] + salt) * 16).digest()[:5]


def block_key(key5, block):
    return hashlib.md5(key5 + struct.pack("<I", block)).digest()


def encrypted(password, records):
    salt = bytes(range(16))
    verifier = bytes(range(100, 116))
    key5 = derive(password, salt)
    both = rc4(block_key(key5, 0), verifier + hashlib.md5(verifier).digest())
    filepass = struct.pack("<HHH", 1, 1, 1) + salt + both
    stream = bytearray(BOF + rec(0x002F, filepass))
    plain = [(0x00E1, b"\xB0\x04", True)] + [(rid, data, False) for rid, data in records]
    for rid, data, keep in plain:
        stream += struct.pack("<HH", rid, len(data))
        start = len(stream)
        stream += data
        if keep:
            continue
        # Encrypt by position: each 1,024-byte block has its own key.
        out = bytearray()
        for k, b in enumerate(data):
            pos = start + k
            ks = rc4(block_key(key5, pos // 1024), bytes(pos % 1024 + 1))[-1]
            # A BOUNDSHEET's stream position stays plain.
            out.append(b if rid == 0x0085 and k < 4 else b ^ ks)
        stream[start:start + len(data)] = out
    return bytes(stream)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    cells = b"".join(rec(0x0203, struct.pack("<HHHd", r, c, 15, r * 0.5)) for r in range(40) for c in range(4))
    long_data = bytes(i % 251 for i in range(10000))
    continued = rec(0x00FC, long_data[:8224]) + rec(0x003C, long_data[8224:])
    uneven = rec(0x00FC, long_data[:4000]) + rec(0x003C, long_data[4000:7000]) + rec(0x003C, long_data[7000:])
    eof = rec(0x000A, b"")
    files = {
        "plain_v3.xls": cfb([("Workbook", BOF + cells + eof)]),
        "continued_v3.xls": cfb([("Workbook", BOF + continued + uneven + eof), ("\x05SummaryInformation", b"x" * 100)]),
        "book_biff5.xls": cfb([("Book", BOF + cells[:400] + eof)]),
        "plain_v4.xls": cfb([("Workbook", BOF + cells + eof)], version=4),
        "encrypted_secret.xls": cfb([("Workbook", encrypted("secret", [(0x0085, b"\0" * 12), (0x00FD, b"y" * 1500),
                                                                      (0x0203, b"z" * 14)]) + eof)]),
        "encrypted_default.xls": cfb([("Workbook", encrypted("VelvetSweatshop", [(0x00FD, b"v" * 300)]) + eof)]),
        "not_a_workbook.cfb": cfb([("Other", b"abc" * 50)]),
    }
    files["truncated.xls"] = files["continued_v3.xls"][:1500]
    damaged = bytearray(files["plain_v3.xls"])
    damaged[0x30:0x34] = struct.pack("<I", 7)
    files["bad_directory.xls"] = bytes(damaged)
    files["junk.bin"] = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\xff" * 600
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])

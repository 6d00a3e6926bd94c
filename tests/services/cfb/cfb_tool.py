"""Compound-file helpers for the tests, run by Debian's own python3.

  cfb_tool.py list FILE     prints "path size sha1" for every stream, as xlrd's reader sees it
  cfb_tool.py make4 FILE    writes a version 4 file (4,096-byte sectors) by hand:
                            "Workbook" of 10,000 bytes (i % 251) and "Small" of 100 bytes (i % 7)
"""
import hashlib
import struct
import sys


def list_streams(path):
    import xlrd.compdoc
    with open(path, "rb") as f:
        mem = f.read()
    doc = xlrd.compdoc.CompDoc(mem, logfile=open("/dev/null", "w"))
    out = []

    def walk(did, prefix):
        if did < 0:
            return
        d = doc.dirlist[did]
        walk(d.left_DID, prefix)
        name = prefix + d.name
        if d.etype == 2:
            data = doc.get_named_stream(name)
            out.append("%s %d %s" % (name, len(data), hashlib.sha1(data).hexdigest()))
        elif d.etype == 1:
            walk(d.root_DID, name + "/")
        walk(d.right_DID, prefix)

    walk(doc.dirlist[0].root_DID, "")
    print("\n".join(sorted(out)))


def entry(name, etype, left, right, child, start, size, color=1):
    raw = name.encode("utf-16-le")
    e = raw + b"\0" * (64 - len(raw))
    e += struct.pack("<HBB", len(raw) + 2, etype, color)
    e += struct.pack("<III", left, right, child)
    e += b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16
    e += struct.pack("<IQ", start, size)
    return e


def make4(path):
    S = 4096
    NONE, END, FAT, FREE = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFF
    big = bytes(i % 251 for i in range(10000))
    small = bytes(i % 7 for i in range(100))
    # sectors: 0 FAT, 1 directory, 2-4 Workbook, 5 mini stream, 6 mini FAT
    fat = [FAT, END, 3, 4, END, END, END] + [FREE] * (S // 4 - 7)
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
    header += struct.pack("<HHHHH", 0x3E, 4, 0xFFFE, 12, 6) + b"\0" * 6
    header += struct.pack("<IIIIIIIII", 1, 1, 1, 0, 4096, 6, 1, END, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", FREE) * 108
    header += b"\0" * (S - len(header))
    d = entry("Root Entry", 5, NONE, NONE, 1, 5, 128)
    d += entry("Small", 2, NONE, 2, NONE, 0, 100)
    d += entry("Workbook", 2, NONE, NONE, NONE, 2, 10000)
    d += b"\0" * (S - len(d))
    mini = small + b"\0" * (S - len(small))
    minifat = struct.pack("<II", 1, END) + struct.pack("<I", FREE) * (S // 4 - 2)
    body = struct.pack("<%dI" % (S // 4), *fat) + d + big + b"\0" * (3 * S - len(big)) + mini + minifat
    with open(path, "wb") as f:
        f.write(header + body)


if __name__ == "__main__":
    {"list": list_streams, "make4": make4}[sys.argv[1]](sys.argv[2])

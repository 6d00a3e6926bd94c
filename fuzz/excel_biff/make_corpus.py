"""Writes the seed inputs of the BIFF records fuzzer: runs of SUPBOOK, EXTERNNAME, XCT, CRN,
EXTERNSHEET and default records, made byte by byte.

Usage: make_corpus.py FOLDER
"""
import os
import struct
import sys


def rec(rid, data):
    return struct.pack("<HH", rid, len(data)) + data


def wide(text):
    return b"\x01" + text.encode("utf-16-le")


def main(folder):
    os.makedirs(folder, exist_ok=True)
    internal = rec(0x01AE, struct.pack("<HH", 3, 0x0401))
    path = "\x01Cdata\x03Book.xls"
    external = rec(0x01AE, struct.pack("<HH", 2, len(path)) + wide(path)
                   + struct.pack("<H", 6) + wide("Sheet1") + struct.pack("<H", 6) + b"\0Sheet2")
    name = rec(0x0023, struct.pack("<HHH", 0, 0, 0) + b"\x04\0Rate" + struct.pack("<H", 3) + b"\x1c\x17\0")
    dde = rec(0x0023, struct.pack("<HHH", 0x0002, 0, 0) + b"\x03\0abc")
    crn = rec(0x0059, struct.pack("<HH", 1, 1)) + rec(0x005A, struct.pack("<BBH", 1, 0, 4) + b"\x01" + struct.pack("<d", 2.5) + b"\x02\x01\0a")
    sheets = rec(0x0017, struct.pack("<H", 3) + struct.pack("<HHH", 0, 0, 0) + struct.pack("<HHH", 0, 1, 2)
                 + struct.pack("<HHH", 1, 0, 1))
    bof = rec(0x0809, struct.pack("<HHHHII", 0x0600, 5, 0x18AF, 0x07CD, 0x80C9, 0x106))
    window1 = rec(0x003D, struct.pack("<9H", 1, 2, 3, 4, 0x38, 0, 0, 1, 600))
    files = {
        "tables.bin": internal + external + name + dde + crn + sheets,
        "globals.bin": bof + rec(0x0042, b"\xb0\x04") + window1 + rec(0x8001, b"") + rec(0x000A, b""),
        "sheet.bin": rec(0x0209, b"\0" * 6) + rec(0x0010, struct.pack("<d", 0.01)) + rec(0x023E, b"\0" * 18)
                     + rec(0x8106, b"") + rec(0x000A, b""),
        "short_supbook.bin": rec(0x01AE, struct.pack("<HH", 5, 40) + b"\x01ab"),
        "short_sheets.bin": rec(0x0017, struct.pack("<H", 200) + b"\0" * 12),
        "crn_without_supbook.bin": crn,
        "size_mismatch.bin": window1 + rec(0x003D, b"\0" * 4),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])

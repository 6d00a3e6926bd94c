"""Writes the seed inputs of the BIFF fuzzer: runs of SUPBOOK, EXTERNNAME, XCT, CRN,
EXTERNSHEET and default records, and workbook streams of every BIFF version with their
truncated and mutated forms, made byte by byte.

Usage: make_corpus.py FOLDER
"""
import os
import random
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
    files.update(workbooks())
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def ustr16(text):
    return struct.pack("<H", len(text)) + b"\0" + text.encode("latin-1")


def workbooks():
    """Workbook streams: globals, one sheet with cells of every kind, and the sheet records."""
    bof8 = lambda kind: rec(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x18AF, 0x07CD, 0x80C9, 0x106))
    eof = rec(0x000A, b"")
    font = rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + b"\x05\0Arial")
    xf = rec(0x00E0, struct.pack("<HHH", 0, 0, 1) + bytes(14))
    sst = rec(0x00FC, struct.pack("<II", 3, 3) + ustr16("alpha") + struct.pack("<HB", 2, 1) + "\u0416b".encode("utf-16-le")
              + struct.pack("<HBH", 4, 8, 1) + b"rich" + struct.pack("<HH", 1, 5))
    palette = rec(0x0092, struct.pack("<H", 2) + struct.pack("<II", 0x102030, 0x405060))
    name = rec(0x0018, struct.pack("<HBBHHHBBBB", 0, 0, 4, 3, 0, 1, 0, 0, 0, 0) + b"\0Rate\x1e\x01\0")
    builtin = rec(0x0018, struct.pack("<HBBHHHBBBB", 0x20, 0, 1, 0, 0, 1, 0, 0, 0, 0) + b"\0\x0d")
    globals8 = (bof8(5) + rec(0x0042, struct.pack("<H", 1200)) + font * 5
                + rec(0x041E, struct.pack("<H", 164) + ustr16("yyyy-mm-dd")) + xf * 17 + palette
                + rec(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF)) + name + builtin
                + rec(0x0085, struct.pack("<IBB", 0, 0, 0) + b"\x04\0Data") + sst + eof)
    exp = b"\x01\x06\0\0\0"
    ref = b"\x4c\0\0\0\xc0"
    formula = lambda c, r, value, flags, tokens: rec(0x0006, struct.pack("<HHH", r, c, 0) + value
                                                     + struct.pack("<HIH", flags, 0, len(tokens)) + tokens)
    text_value = bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF])
    url = (struct.pack("<HHHH", 5, 5, 0, 0) + bytes(16) + struct.pack("<II", 2, 3)
           + bytes.fromhex("e0c9ea79f9bace118c8200aa004ba90b") + struct.pack("<I", 6) + "ab\0".encode("utf-16-le"))
    cells = (rec(0x0200, struct.pack("<IIHHH", 0, 10, 0, 4, 0))
             + rec(0x0208, struct.pack("<HHHHHHHH", 0, 0, 4, 300, 0, 0, 0x0180, 3))
             + rec(0x007D, struct.pack("<HHHHHH", 0, 2, 2560, 1, 0x0102, 0))
             + rec(0x0201, struct.pack("<HHH", 0, 0, 1)) + rec(0x00BE, struct.pack("<HHHHH", 1, 0, 1, 2, 1))
             + rec(0x0203, struct.pack("<HHHd", 2, 0, 16, 43831.0)) + rec(0x027E, struct.pack("<HHHI", 2, 1, 0, 0x16))
             + rec(0x00BD, struct.pack("<HHHIHIH", 3, 0, 0, (4567 << 2) | 3, 0, 0x3FF00000, 1))
             + rec(0x0205, struct.pack("<HHHBB", 4, 0, 0, 1, 0)) + rec(0x0205, struct.pack("<HHHBB", 4, 1, 0, 7, 1))
             + rec(0x00FD, struct.pack("<HHHI", 5, 0, 0, 1)) + rec(0x0204, struct.pack("<HHH", 5, 1, 0) + ustr16("label"))
             + formula(0, 6, struct.pack("<d", 1.0), 8, exp) + rec(0x04BC, struct.pack("<HHBBBBH", 6, 8, 0, 0, 0, 3, 5) + ref)
             + formula(0, 7, struct.pack("<d", 2.0), 8, exp) + formula(1, 6, text_value, 0, b"\x1e\x01\0")
             + rec(0x0207, ustr16("abc")) + formula(2, 6, struct.pack("<d", 4.0), 0, b"\x01\x06\0\x02\0")
             + rec(0x0221, struct.pack("<HHBBHIH", 6, 7, 2, 2, 1, 0, 3) + b"\x1e\x01\0")
             + formula(2, 7, struct.pack("<d", 5.0), 0, b"\x01\x06\0\x02\0")
             + rec(0x00E5, struct.pack("<HHHHH", 1, 0, 1, 0, 1)) + rec(0x01B8, url)
             + rec(0x001D, struct.pack("<BHHHH", 3, 0, 0, 0, 1) + struct.pack("<HHBB", 0, 0, 0, 0))
             + rec(0x023E, struct.pack("<HHHIHHI", 0x06B6, 0, 0, 64, 0, 0, 0)) + rec(0x0041, struct.pack("<HHHHBB", 1, 1, 1, 1, 0, 0))
             + rec(0x00A1, struct.pack("<HHHHHHHHddH", 9, 100, 1, 1, 1, 0x06B6, 600, 600, 0.5, 0.5, 1))
             + rec(0x0014, ustr16("&P")) + rec(0x001B, struct.pack("<HHHH", 1, 5, 0, 255))
             + rec(0x00EC, b"\x0f\0\x02\xf0\0\0\0\0") + rec(0x005D, struct.pack("<HHHH", 0x15, 0x12, 5, 1))
             + bof8(0x20) + rec(0x1002, bytes(16)) + eof
             + rec(0x01B0, bytes(12)) + rec(0x01B1, bytes(6)) + rec(0x01B2, bytes(18)) + rec(0x01BE, bytes(16))
             + rec(0x0862, bytes(20)) + rec(0x0867, bytes(12) + struct.pack("<H", 2) + bytes(5) + struct.pack("<I", 0x4403)))
    book8 = globals8 + bof8(0x10) + cells + eof
    # A shared formula whose SHRFMLA record is empty.
    empty_shared = (globals8 + bof8(0x10) + formula(0, 6, struct.pack("<d", 1.0), 8, exp) + rec(0x04BC, b"")
                    + formula(0, 7, struct.pack("<d", 1.0), 8, exp) + eof)
    bof5 = lambda kind: rec(0x0809, struct.pack("<HHHH", 0x0500, kind, 0x0DBB, 0x07CC))
    book5 = (bof5(5) + rec(0x0042, struct.pack("<H", 1251))
             + rec(0x0031, struct.pack("<HHHHHBBBBB", 200, 0, 8, 700, 0, 0, 0, 204, 0, 5) + b"Arial")
             + rec(0x041E, struct.pack("<HB", 164, 10) + b"yyyy-mm-dd")
             + rec(0x00E0, struct.pack("<HHH", 0, 164, 1) + bytes(10)) * 17
             + rec(0x0085, struct.pack("<IBBB", 0, 0, 0, 5) + b"\xcb\xe8\xf1\xf2\x31") + eof + bof5(0x10)
             + rec(0x0000, struct.pack("<HHHHH", 0, 3, 0, 2, 0)) + rec(0x0200, struct.pack("<HHHHH", 0, 3, 0, 2, 0))
             + rec(0x0204, struct.pack("<HHHH", 0, 0, 16, 3) + b"\xcf\xf0\xe8")
             + rec(0x023E, struct.pack("<HHHI", 0x06B6, 0, 0, 64)) + eof)
    book4 = (rec(0x0409, struct.pack("<HHH", 4, 0x10, 0)) + rec(0x0231, struct.pack("<HHHB", 240, 1, 8, 5) + b"Arial")
             + rec(0x041E, struct.pack("<HB", 0, 10) + b"yyyy-mm-dd")
             + rec(0x0443, struct.pack("<BBBBHHI", 0, 0, 1, 0, 0, 0x0841, 0x01010101))
             + rec(0x0203, struct.pack("<HHHd", 0, 0, 0, 43831.0)) + rec(0x0204, struct.pack("<HHHH", 1, 0, 0, 4) + b"four") + eof)
    book2 = (rec(0x0009, struct.pack("<HH", 2, 0x10)) + rec(0x0002, struct.pack("<HHBBBH", 0, 0, 0, 0, 0, 7))
             + rec(0x0003, struct.pack("<HHBBBd", 1, 0, 0, 0, 0, 1.25)) + rec(0x0004, struct.pack("<HBBBBBB", 2, 1, 0, 0, 0, 0, 3) + b"two") + eof)
    # Plain files with more cell forms: BIFF2 in a code page, a place given twice, BOOLERR, BLANK
    # and formulas; BIFF3 with a font, cell formats, RK, MULRK, BOOLERR, blanks and a formula;
    # BIFF4 the same on its reduced road, with 1904 dates.
    label2 = lambda row, col, text: rec(0x0004, struct.pack("<HBBBBBB", row, col, 0, 0, 0, 0, len(text)) + text)
    book2_cells = (rec(0x0009, struct.pack("<HH", 2, 0x10)) + rec(0x0042, struct.pack("<H", 1251))
                   + label2(0, 0, b"ID") + label2(0, 1, b"\xc8\xec\xff")
                   + rec(0x0002, struct.pack("<HHBBBH", 1, 0, 0, 0, 0, 65535))
                   + rec(0x0003, struct.pack("<HHBBBd", 1, 1, 0, 0, 0, -2.5))
                   + rec(0x0003, struct.pack("<HHBBBd", 1, 1, 0, 0, 0, 0.5))
                   + rec(0x0006, struct.pack("<HHBBBdBBBH", 2, 0, 0, 0, 0, 42.0, 0, 3, 0x1E, 42))
                   + rec(0x0006, struct.pack("<HHBBBB5sHBBBH", 2, 1, 0, 0, 0, 0, bytes(5), 0xFFFF, 0, 3, 0x1E, 1))
                   + rec(0x0007, b"\x02fx") + rec(0x0005, struct.pack("<HHBBBBB", 3, 0, 0, 0, 0, 1, 0))
                   + rec(0x0001, struct.pack("<HHBBB", 3, 1, 0, 0, 0)) + eof)
    cells = (rec(0x0204, struct.pack("<HHHH", 0, 0, 0, 4) + b"Name") + rec(0x0203, struct.pack("<HHHd", 1, 0, 1, 36525.0))
             + rec(0x027E, struct.pack("<HHHI", 0, 1, 0, 12345 << 2 | 3))
             + rec(0x00BD, struct.pack("<HHHIHIH", 1, 1, 1, 36526 << 2 | 2, 0, 0x3FF80000, 2))
             + rec(0x0205, struct.pack("<HHHBB", 2, 0, 0, 1, 0)) + rec(0x0205, struct.pack("<HHHBB", 2, 1, 0, 7, 1))
             + rec(0x0201, struct.pack("<HHH", 3, 0, 1)) + rec(0x00BE, struct.pack("<HHHHH", 4, 0, 1, 0, 1)))
    xf34 = lambda rid, fmt: rec(rid, struct.pack("<BBBBHHI", 0, fmt, 1, 0, 0, 0, 0))
    book3 = (rec(0x0209, struct.pack("<HHH", 3, 0x10, 0)) + rec(0x0231, struct.pack("<HHHB", 200, 0, 8, 5) + b"Arial")
             + xf34(0x0243, 0) + xf34(0x0243, 19) + rec(0x0208, struct.pack("<HHHH", 0, 0, 3, 255) + bytes(8)) + cells
             + rec(0x0206, struct.pack("<HHHBBB3sHHHBH", 5, 0, 0, 1, 0, 1, bytes(3), 0xFFFF, 0, 3, 0x1E, 1)) + eof)
    book4_cells = (rec(0x0409, struct.pack("<HHH", 4, 0x10, 0)) + rec(0x0042, struct.pack("<H", 1251))
                   + rec(0x0231, struct.pack("<HHHB", 240, 1, 8, 5) + b"Arial")
                   + rec(0x041E, struct.pack("<HB", 0, 10) + b"yyyy-mm-dd") + xf34(0x0443, 0) + xf34(0x0443, 1)
                   + rec(0x0022, struct.pack("<H", 1)) + cells
                   + rec(0x0204, struct.pack("<HHHH", 5, 0, 0, 3) + b"\xd7\xe8\xf1")
                   + rec(0x0406, struct.pack("<HHHdHHBH", 6, 0, 1, 3.25, 0, 3, 0x1E, 3))
                   + rec(0x0406, struct.pack("<HHHB5sHHHBH", 6, 1, 0, 0, bytes(5), 0xFFFF, 0, 3, 0x1E, 1))
                   + rec(0x0207, struct.pack("<H", 5) + b"hello") + eof)
    seeds = {"book8.bin": book8, "book5.bin": book5, "book4.bin": book4, "book2.bin": book2,
             "book2_cells.bin": book2_cells, "book3.bin": book3, "book4_cells.bin": book4_cells}
    out = {"wb_" + k: v for k, v in seeds.items()}
    out["wb_empty_shrfmla.bin"] = empty_shared
    rng = random.Random(39)
    for name, data in seeds.items():
        for cut in (0.3, 0.6, 0.9):
            out["wb_cut%d_%s" % (int(cut * 10), name)] = data[:int(len(data) * cut)]
        for n in range(4):
            mutated = bytearray(data)
            for _ in range(6):
                mutated[rng.randrange(6, len(mutated))] = rng.randrange(256)
            out["wb_mut%d_%s" % (n, name)] = bytes(mutated)
    out.update(drawing_seeds())
    return out


def drawing_seeds():
    """The workbook stream of the LibreOffice workbook with a picture, a note, a check box and a
    chart (tests/fixtures/excel_objects), whole, cut inside its drawing, and with a drawing
    record's length broken; xlrd's compound-file reader takes the stream out."""
    import xlrd.compdoc
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "..", "tests", "fixtures", "excel_objects", "lo_objects.xls")
    with open(path, "rb") as f, open(os.devnull, "w") as log:
        stream = xlrd.compdoc.CompDoc(f.read(), logfile=log).get_named_stream("Workbook")
    at = stream.find(b"\xec\x00\x10\x01")
    broken = bytearray(stream)
    broken[at + 8] ^= 0x40
    return {"wb_lo_objects8.bin": stream, "wb_lo_objects8_cut.bin": stream[:at + 200],
            "wb_lo_objects8_badlen.bin": bytes(broken)}


if __name__ == "__main__":
    main(sys.argv[1])

"""Writes the seed inputs of the formula fuzzer. The first byte chooses the road:
0 a BIFF8 parsed expression, 1 formula text (UTF-8).

Usage: make_corpus.py FOLDER
"""
import os
import struct
import sys


def num(value):
    return b"\x1f" + struct.pack("<d", value)


BIFF = {
    "biff_add": b"\x1e\x01\x00\x1e\x02\x00\x03",
    "biff_refs": b"\x44\x00\x00\x00\xc0\x25\x00\x00\x02\x00\x00\xc0\x01\x80\x10",
    "biff_sum_attr": b"\x25\x00\x00\x02\x00\x00\xc0\x00\xc0\x19\x10\x00\x00",
    "biff_funcvar_name": b"\x17\x06\x00MYFUNC\x1e\x01\x00\x42\x02\xff\x00",
    "biff_string_wide": b"\x17\x03\x01a\x00\"\x00b\x00\x1e\x07\x00\x08",
    "biff_shared": b"\x2c\xff\xff\x01\xc0\x4d\x00\x00\x02\x00\x00\x40\x05\x00\x03",
    "biff_3d": b"\x3a\x02\x00\x04\x00\x01\xc0\x3b\x02\x00\x00\x00\x01\x00\x00\x00\x01\x00\x10\x39\x03\x00\x02\x00\x00\x00",
    "biff_array": (b"\xfe\x1f\x00\x60\x00\x00\x00\x00\x00\x00\x00"
                   + b"\x01\x01\x00" + b"\x01" + struct.pack("<d", 1.0) + b"\x04\x01" + b"\x00" * 7
                   + b"\x02\x01\x00\x00a" + b"\x10\x07" + b"\x00" * 6),
    "biff_choose": b"\x1e\x01\x00\x19\x04\x01\x00\x04\x00\x08\x00\x1e\x02\x00\x42\x02\x64\x00",
    "biff_mem": b"\x26\x00\x00\x00\x00\x05\x00\x24\x00\x00\x00\xc0\x29\x05\x00\x24\x00\x00\x00\xc0",
    "biff_truncated": b"\x1e\x01\x00\x24\x00",
    "biff_extend": b"\x18\x06\x00\x00\x00\x00\x18\x0a" + b"\x00" * 13 + b"\x18\x55",
    "biff_numbers": num(2.5) + num(1e300) + b"\x05" + num(float("nan")) + b"\x14\x13\x03",
}


TEXT = {
    "text_precedence": "1+2*3-(4/5)^2&\"x\"<>A1%",
    "text_functions": "IF(,1,2)+SUM(A1:B2, C3)+MYFUNC( )+_xlfn.CONCAT(A1)+PI()",
    "text_sheets": "'My Sheet'!$A$1:B2+Sheet1:'O''Brien'!A1+[Book2.xlsx]Data!A1+'[1]My Data'!A:C",
    "text_arrays": "{1,-2;\"a\"\"b\",#N/A}+{}+{1,2;3}",
    "text_names": "Rate*'My Sheet'!Local+NONAME+[0]!Rate",
    "text_union": "(A1,B1) A1:C3 $1:$3",
    "text_tables": "Table1[[#Headers],[Col 1]]+[Col1]+Table1[]",
    "text_errors": "#FOO+1+'Sheet1+{1,-2}+\"abc",
    "text_local": "SUM(1,5;2)+{1\\2;3\\4}",
    "text_deep": "(" * 300 + "1" + ")" * 300,
    "text_numbers": "1.5E+300*2147483647-4294967296+.5+1E",
    "text_r1c1": "SUM(R[-1]C:R1C2)+RC[3]*R[2",
}

BIFF_TEXT = {
    "biff_text_mixed": "SUM(A1:B2, $C$3)+IF(1,,2)-50%%&\"a\"\"b\"+#REF!+Rate",
    "biff_text_sheets": "Sheet1!A1+'My Sheet'!$B$2:C3+'C:\\data\\[Book.xls]Sheet1'!A1+[Book2.xls]Data!A1",
    "biff_text_ranges": "A:C+$1:$3+IV65536+IW1+1.5E+3",
    "biff_text_errors": "SIN(1,2)+{1,2}+\"abc",
    "biff_text_huge_number": "77777777777777777777777777+1E+400+-5.5+65536",
}

WALK = {
    "walk_model": bytes([0x84, 1, 0, 0, 0, 0, 0x80, 0xA2, 0, 0, 0, 0, 0, 0, 1, 0xA3, 0, 0, 0, 0, 0, 0, 0, 2, 0x03]),
    "walk_biff_extra": b"\xfe\x0a\x00\x25\x00\x00\x01\x00\x00\x80\x01\xc0\x0f" + b"\xee" * 10,
    "walk_truncated": b"\xff\x17\x05\x01a",
}


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, data in BIFF.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"\x00" + data)
    for name, text in TEXT.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"\x01" + text.encode("utf-8"))
    for name, text in BIFF_TEXT.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"\x03" + text.encode("utf-8"))
    for name, data in WALK.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"\x02" + data)


if __name__ == "__main__":
    main(sys.argv[1])

"""Writes the damaged and unusual ZIP archives the package tests read.

Usage: make_zip_fixtures.py FOLDER

Each archive is made by Python's zipfile, then edited byte by byte where a test needs a fault
that zipfile would not write.
"""
import io
import struct
import sys
import warnings
import zipfile

LOCAL = b"PK\x03\x04"
CENTRAL = b"PK\x01\x02"
END = b"PK\x05\x06"


def build(members, comment=b"", compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # duplicate names are wanted
        with zipfile.ZipFile(out, "w", compression) as z:
            for name, data in members:
                z.writestr(name, data)
            z.comment = comment
    return bytearray(out.getvalue())


def patch32(data, offset, value):
    data[offset:offset + 4] = struct.pack("<I", value)


def headers(data):
    """Offsets of the first local and central headers and of the end record."""
    return data.find(LOCAL), data.find(CENTRAL), data.rfind(END)


def set_sizes(data, crc=None, uncompressed=None):
    local, central, _ = headers(data)
    if crc is not None:
        patch32(data, local + 14, crc)
        patch32(data, central + 16, crc)
    if uncompressed is not None:
        patch32(data, local + 22, uncompressed)
        patch32(data, central + 24, uncompressed)


def main(folder):
    def save(name, data):
        with open(f"{folder}/{name}", "wb") as f:
            f.write(data)

    body = bytes(range(256)) * 8
    # An end record behind a 300-byte comment, in a large and in a small archive.
    save("comment_large.zip", build([("a.txt", body)], comment=b"c" * 300, compression=zipfile.ZIP_STORED))
    small = build([("a.txt", b"x" * 60)], comment=b"c" * 300, compression=zipfile.ZIP_STORED)
    small = build([("a.txt", b"x" * (60 + 500 - len(small)))], comment=b"c" * 300, compression=zipfile.ZIP_STORED)
    assert len(small) == 500
    save("comment_small.zip", small)
    save("duplicates.zip", build([("Dup.txt", b"first"), ("dup.txt", b"second"), ("other.txt", b"o")]))
    save("bzip2.zip", build([("b.txt", b"bzip2 " * 100)], compression=zipfile.ZIP_BZIP2))

    stored = build([("s.txt", body)], compression=zipfile.ZIP_STORED)
    local, _, _ = headers(stored)
    stored[local + 30 + len("s.txt") + 100] ^= 0xFF
    save("crc_stored.zip", stored)

    deflated = build([("d.txt", body)])
    set_sizes(deflated, crc=0x12345678)
    save("crc_deflated.zip", deflated)

    bomb = build([("bomb.xml", b"\0" * 1_000_000)])
    set_sizes(bomb, uncompressed=1000)
    save("bomb.zip", bomb)

    short = build([("short.txt", body)])
    set_sizes(short, uncompressed=len(body) + 1000)
    save("short.zip", short)

    # ZIP64 records wherever zipfile may put them: every size and offset past its limit, so the
    # members' headers, the directory's entries and the end have them.
    limit = zipfile.ZIP64_LIMIT
    zipfile.ZIP64_LIMIT = 0
    try:
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in (("first.xml", b"<first/>" * 100), ("empty.txt", b""), ("streamed.txt", b"streamed " * 50)):
                with z.open(name, "w", force_zip64=True) as member:
                    member.write(data)
        save("zip64_python.zip", out.getvalue())
    finally:
        zipfile.ZIP64_LIMIT = limit

    # Sizes marked as kept in a ZIP64 extra field that is not there.
    zip64 = build([("big.xml", b"<a/>")])
    local, central, _ = headers(zip64)
    for at in (local + 18, local + 22, central + 20, central + 24):
        patch32(zip64, at, 0xFFFFFFFF)
    save("zip64_member.zip", zip64)

    locator = build([("l.txt", b"locator")])
    _, _, end = headers(locator)
    locator[end:end] = b"PK\x06\x07" + b"\0" * 16
    save("zip64_locator.zip", locator)

    count = build([("c.txt", b"count")])
    _, _, end = headers(count)
    count[end + 8:end + 12] = struct.pack("<HH", 3, 3)
    save("bad_count.zip", count)

    offset = build([("o.txt", b"offset")])
    _, central, _ = headers(offset)
    patch32(offset, central + 42, 3)
    save("bad_local.zip", offset)

    # A name in the legacy code page (0xE9 is "é" in Windows-1252), without the UTF-8 flag.
    legacy = build([("caf_.xml", b"<c/>")])
    legacy = bytearray(bytes(legacy).replace(b"caf_.xml", b"caf\xe9.xml"))
    save("legacy_name.zip", legacy)
    save("utf8_name.zip", build([("caf\u00e9/\u4e2d.xml", b"<u/>")]))

    # Only local headers: no central directory and no end record.
    scan = build([("first.txt", b"one"), ("second.txt", b"two" * 50)])
    _, central, _ = headers(scan)
    save("no_directory.zip", scan[:central])


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Peak memory of one big text cell loaded into SQLite, from each source that can carry it.

One row (ID 1, BIG a text of --mb MB of ASCII) written as a CSV field, a JSON string, an XML
element text, an .xlsx shared string and an .xlsx inline string (an .xls cannot hold it: a BIFF8
string counts at most 65,535 characters), loaded by `quillmoor session=...` (Append) into a fresh
copy of a table (ID INTEGER, BIG TEXT). Prints the median peak resident memory of each and the
peak as a multiple of the cell (goal: 2 or less above the program's own base, which the line
"empty" shows: the same CSV with a one-character cell; the column "above" is that figure once
"empty" has run). With --base, a second build (the main branch's) runs in the same rounds, its
lines marked "(base)".
"""
import argparse
import os
import sqlite3
import statistics
import zipfile

from load_csv import empty_database, fresh, timed

SCHEMA = "CREATE TABLE T (ID INTEGER, BIG TEXT)"
CSV_KEYS = ("ConvertType=CsvToTable\r\nSourceType=Csv\r\nSourceEncodingName=UTF-8\r\nTxtStartRow=1\r\n"
            "SourceDelimiter=,\r\nSourceQuotedBy=\"\r\nSourceHeader=-1\r\n")
JSON_KEYS = "ConvertType=JsonToTable\r\nSourceType=Json\r\nDataItem=[]\r\n"
XML_KEYS = "ConvertType=XmlToTable\r\nSourceType=Xml\r\nDataItem=<rows>|<row>\r\n"
XLSX_KEYS = "ConvertType=ExcelToTable\r\nSourceType=Excel\r\nSheet=Data\r\nHeader=-1\r\n"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def text(size):
    unit = "".join(chr(ord("a") + i % 26) for i in range(1000))
    return (unit * (size // len(unit) + 1))[:size]


def write_csv(path, big):
    with open(path, "w", newline="") as out:
        out.write("ID,BIG\r\n1,\"%s\"\r\n" % big)


def write_json(path, big):
    with open(path, "w") as out:
        out.write('[{"ID": 1, "BIG": "%s"}]\n' % big)


def write_xml(path, big):
    with open(path, "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<rows><row><ID>1</ID><BIG>%s</BIG></row></rows>\n' % big)


def write_xlsx(path, big, shared):
    cell = ('<c r="B2" t="s"><v>2</v></c>' if shared else '<c r="B2" t="inlineStr"><is><t>%s</t></is></c>' % big)
    sheet = ('<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>'
             '</row><row r="2"><c r="A2"><v>1</v></c>%s</row></sheetData></worksheet>' % (MAIN, cell))
    strings = "<si><t>ID</t></si><si><t>BIG</t></si>" + ("<si><t>%s</t></si>" % big if shared else "")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-'
                   'officedocument.spreadsheetml.sheet.main+xml"/>'
                   '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-'
                   'officedocument.spreadsheetml.worksheet+xml"/>'
                   '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-'
                   'officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
        z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
                   '</Relationships>' % REL)
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/'
                   '2006/relationships"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>'
                   % (REL, REL))
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" '
                   'r:id="rId1"/></sheets></workbook>' % (MAIN, REL))
        z.writestr("xl/worksheets/sheet1.xml", sheet)
        z.writestr("xl/sharedStrings.xml", '<sst xmlns="%s">%s</sst>' % (MAIN, strings))


SOURCES = {
    "empty": (".csv", lambda p, big: write_csv(p, "x"), CSV_KEYS),
    "csv": (".csv", write_csv, CSV_KEYS),
    "json": (".json", write_json, JSON_KEYS),
    "xml": (".xml", write_xml, XML_KEYS),
    "xlsx_shared": (".xlsx", lambda p, big: write_xlsx(p, big, True), XLSX_KEYS),
    "xlsx_inline": (".xlsx", lambda p, big: write_xlsx(p, big, False), XLSX_KEYS),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quillmoor", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--mb", type=int, default=100)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", choices=sorted(SOURCES), action="append")
    ap.add_argument("--base", help="a second build to measure in the same rounds")
    a = ap.parse_args()
    size = a.mb * 1000 * 1000
    big = text(size)
    template = empty_database(a.work, SCHEMA)
    programs = [("", a.quillmoor)] + ([(" (base)", a.base)] if a.base else [])
    empty = {}
    print("%-19s %10s %10s %8s %8s" % ("source", "peak MiB", "wall s", "x cell", "above"))
    for name in a.only or list(SOURCES):
        ext, write, keys = SOURCES[name]
        source = os.path.join(a.work, "big_%s_%d%s" % (name, a.mb, ext))
        if not os.path.exists(source):
            write(source, big)
        db = os.path.join(a.work, "q.db")
        session = os.path.join(a.work, "load.ldr")
        with open(session, "w", newline="") as out:
            out.write("[Load]\r\n%sDestType=Table\r\nSourceFile=%s\r\nDestTable=T\r\nLoadType=0\r\n"
                      "[TargetDB]\r\nDBType=Sqlite\r\nDatabase=%s\r\n" % (keys, source, db))
        peaks = {mark: [] for mark, _ in programs}
        walls = {mark: [] for mark, _ in programs}
        for _ in range(a.runs):
            for mark, program in programs:
                fresh(template, db)
                wall, peak, _cpu = timed([program, "session=" + session, "logfile=" + os.path.join(a.work, "run.log")],
                                         a.work)
                with sqlite3.connect(db) as c:
                    got = c.execute("select length(BIG) from T").fetchall()
                expected = 1 if name == "empty" else size
                if got != [(expected,)]:
                    raise SystemExit("%s: loaded %r, expected one cell of %d characters" % (name, got, expected))
                peaks[mark].append(peak / 1024)
                walls[mark].append(wall)
        for mark, _ in programs:
            peak = statistics.median(peaks[mark])
            if name == "empty":
                empty[mark] = peak
            above = "%8.2f" % ((peak - empty[mark]) * 1024 * 1024 / size) if mark in empty else "%8s" % "-"
            print("%-19s %10.0f %10.2f %8.2f %s" % (name + mark, peak, statistics.median(walls[mark]),
                                                    peak * 1024 * 1024 / size, above), flush=True)


if __name__ == "__main__":
    main()

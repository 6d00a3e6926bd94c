"""Writes a ROWS x 8 .xlsx of literal parts (the package read benchmark's input).

Usage: make_xlsx.py FILE ROWS
       make_xlsx.py --from-csv CSV FILE [SHEET] [--inline]
The sheet holds numbers, shared strings, dates with a style, inline strings with an entity,
booleans and formulas with their values, as a spreadsheet program writes them.

With --from-csv the rows of a CSV file with a header become sheets of at most 1,048,576 rows
(SHEET, SHEET2, ...; default "Data"), each starting with the header: numbers as numbers,
"yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss" as serials with those number formats, empty values as
no cell, other texts as shared strings; with --inline, other texts as inline strings, as the
constant-memory writers of other programs write them.
"""
import csv
import datetime
import re
import sys
import zipfile

R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
strings = ["Label %d" % i for i in range(37)]



def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def serial(text):
    """Days since 1899-12-30 of "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss", as the cell value text."""
    if len(text) > 10:
        value = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S") - datetime.datetime(1899, 12, 30)
        return repr(value.days + value.seconds / 86400)
    return str((datetime.date.fromisoformat(text) - datetime.date(1899, 12, 30)).days)


NUMBER = re.compile(r"-?[0-9]+(\.[0-9]+)?\Z")
DATE = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}\Z")
STAMP = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\Z")


def column(c):
    letters = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        letters = chr(65 + r) + letters
    return letters


def from_csv(source, path, sheet_name="Data", inline=False):
    max_rows = 1048576
    strings, index = [], {}

    def sst(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    def cell(ref, text):
        if not text:
            return ""
        if NUMBER.match(text):
            return '<c r="%s"><v>%s</v></c>' % (ref, text)
        if DATE.match(text):
            return '<c r="%s" s="1"><v>%s</v></c>' % (ref, serial(text))
        if STAMP.match(text):
            return '<c r="%s" s="2"><v>%s</v></c>' % (ref, serial(text))
        if inline:
            return '<c r="%s" t="inlineStr"><is><t xml:space="preserve">%s</t></is></c>' % (ref, esc(text))
        return '<c r="%s" t="s"><v>%d</v></c>' % (ref, sst(text))

    with open(source, newline="") as f:
        reader = csv.reader(f)
        header = next(reader)
        letters = [column(c) for c in range(len(header))]
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            sheets = 0
            sheet = None
            row_no = 0
            chunk = []

            def close_sheet():
                sheet.write(("".join(chunk) + "</sheetData></worksheet>").encode())
                chunk.clear()
                sheet.close()

            for values in reader:
                if sheet is None or row_no == max_rows:
                    if sheet is not None:
                        close_sheet()
                    sheets += 1
                    sheet = z.open("xl/worksheets/sheet%d.xml" % sheets, "w")
                    sheet.write((HEAD + '<worksheet xmlns="%s"><sheetData>' % MAIN).encode())
                    chunk.append('<row r="1">%s</row>' % "".join(
                        cell(letters[c] + "1", h) for c, h in enumerate(header)))
                    row_no = 1
                row_no += 1
                chunk.append('<row r="%d">%s</row>' % (row_no, "".join(
                    cell(letters[c] + str(row_no), v) for c, v in enumerate(values[:len(header)]))))
                if len(chunk) == 10000:
                    sheet.write("".join(chunk).encode())
                    chunk.clear()
            if sheet is None:
                sys.exit("no rows in " + source)
            close_sheet()
            names = range(1, sheets + 1)
            z.writestr("[Content_Types].xml", HEAD +
                       '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                       '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                       '<Default Extension="xml" ContentType="application/xml"/>'
                       '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
                       + "".join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="application/vnd.'
                                 'openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % n for n in names) +
                       '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
                       '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
                       '</Types>')
            z.writestr("_rels/.rels", HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                       '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % R)
            z.writestr("xl/workbook.xml", HEAD + '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>' % (
                MAIN, R, "".join('<sheet name="%s%s" sheetId="%d" r:id="rId%d"/>' % (
                    sheet_name, n if n > 1 else "", n, n) for n in names)))
            z.writestr("xl/_rels/workbook.xml.rels", HEAD +
                       '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
                       "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
                               % (n, R, n) for n in names) +
                       '<Relationship Id="rIdS" Type="%s/styles" Target="styles.xml"/>'
                       '<Relationship Id="rIdT" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                       '</Relationships>' % (R, R))
            z.writestr("xl/styles.xml", HEAD + '<styleSheet xmlns="%s">'
                       '<numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy-mm-dd"/>'
                       '<numFmt numFmtId="165" formatCode="yyyy-mm-dd hh:mm:ss"/></numFmts>'
                       '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
                       '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
                       '<borders count="1"><border/></borders>'
                       '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
                       '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
                       '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>'
                       '<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
                       '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
                       '</styleSheet>' % MAIN)
            z.writestr("xl/sharedStrings.xml", HEAD + '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (
                MAIN, len(strings), len(strings),
                "".join('<si><t xml:space="preserve">%s</t></si>' % esc(t) for t in strings)))


if sys.argv[1] == "--from-csv":
    args = [a for a in sys.argv[2:] if a != "--inline"]
    from_csv(*args[:3], inline="--inline" in sys.argv)
    sys.exit(0)

path, rows = sys.argv[1], int(sys.argv[2])

with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    z.writestr("[Content_Types].xml", HEAD +
               '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/>'
               '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
               '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
               '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
               '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
               '</Types>')
    z.writestr("_rels/.rels", HEAD + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % R)
    z.writestr("xl/workbook.xml", HEAD + '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
               '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, R))
    z.writestr("xl/_rels/workbook.xml.rels", HEAD +
               '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
               '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
               '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
               '</Relationships>' % (R, R, R))
    z.writestr("xl/styles.xml", HEAD + '<styleSheet xmlns="%s">'
               '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
               '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
               '<borders count="1"><border/></borders>'
               '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
               '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
               '<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
               '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
               '</styleSheet>' % MAIN)
    z.writestr("xl/sharedStrings.xml", HEAD + '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (
        MAIN, len(strings), len(strings), "".join("<si><t>%s</t></si>" % s for s in strings)))
    with z.open("xl/worksheets/sheet1.xml", "w") as sheet:
        sheet.write((HEAD + '<worksheet xmlns="%s"><dimension ref="A1:H%d"/><sheetData>' % (MAIN, rows)).encode())
        chunk = []
        for r in range(1, rows + 1):
            chunk.append(
                '<row r="%d" spans="1:8"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c>'
                '<c r="C%d"><v>%d.%02d</v></c><c r="D%d" s="1"><v>%d</v></c>'
                '<c r="E%d" t="inlineStr"><is><t>Item %d &amp; co</t></is></c><c r="F%d" t="b"><v>%d</v></c>'
                '<c r="G%d"><f>A%d*2</f><v>%d</v></c><c r="H%d" t="s"><v>%d</v></c></row>' % (
                    r, r, r, r, r % 37, r, r % 100000, r % 100, r, 40000 + r % 9000, r, r, r, r % 2,
                    r, r, 2 * r, r, (r * 7) % 37))
            if len(chunk) == 10000:
                sheet.write("".join(chunk).encode())
                chunk = []
        sheet.write(("".join(chunk) + "</sheetData></worksheet>").encode())

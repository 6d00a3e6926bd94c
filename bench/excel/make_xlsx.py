"""Writes a ROWS x 8 .xlsx of literal parts (the package read benchmark's input).

Usage: make_xlsx.py FILE ROWS
The sheet holds numbers, shared strings, dates with a style, inline strings with an entity,
booleans and formulas with their values, as a spreadsheet program writes them.
"""
import sys
import zipfile

path, rows = sys.argv[1], int(sys.argv[2])
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
strings = ["Label %d" % i for i in range(37)]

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

#!/usr/bin/python3
"""Writes the seed packages of the .xlsx reader fuzzer into corpus/: make_corpus.py."""
import os
import shutil
import subprocess
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
TYPES = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/></Types>')
ROOT_RELS = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             '<Relationship Id="rId1" Type="' + REL + '/officeDocument" Target="xl/workbook.xml"/></Relationships>')


def package(path, sheet, styles=None, sst=None, names=""):
    rels = ('<Relationship Id="rId1" Type="' + REL + '/worksheet" Target="worksheets/sheet1.xml"/>')
    if styles:
        rels += '<Relationship Id="rId2" Type="' + REL + '/styles" Target="styles.xml"/>'
    if sst:
        rels += '<Relationship Id="rId3" Type="' + REL + '/sharedStrings" Target="sharedStrings.xml"/>'
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", TYPES)
        z.writestr("_rels/.rels", ROOT_RELS)
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                   'relationships">' + rels + "</Relationships>")
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="1"/><sheets><sheet name="S" sheetId="1" '
                   'r:id="rId1"/></sheets><definedNames>%s</definedNames></workbook>' % (MAIN, REL, names))
        z.writestr("xl/worksheets/sheet1.xml",
                   '<worksheet xmlns="%s"><dimension ref="A1:C3"/><cols><col min="1" max="3" width="9"/></cols>'
                   "<sheetData>%s</sheetData><mergeCells><mergeCell ref=\"A5:B6\"/></mergeCells></worksheet>"
                   % (MAIN, sheet))
        if styles:
            z.writestr("xl/styles.xml", '<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, styles))
        if sst:
            z.writestr("xl/sharedStrings.xml", '<sst xmlns="%s">%s</sst>' % (MAIN, sst))


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    package(os.path.join(out, "grid.xlsx"),
            '<row r="1" ht="15"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>45000</v></c>'
            '<c r="C1" t="b"><v>1</v></c></row><row r="2"><c r="A2" t="e"><v>#N/A</v></c>'
            '<c r="B2" t="d"><v>2024-02-29</v></c><c t="inlineStr"><is><t>x_x000D_</t></is></c></row>',
            styles='<numFmts><numFmt numFmtId="164" formatCode="0.00%"/></numFmts><fonts><font><sz val="11"/>'
                   '<name val="Calibri"/></font></fonts><fills><fill/></fills><borders><border/></borders>'
                   '<cellXfs><xf/><xf numFmtId="14"/><xf numFmtId="164" fontId="3"/></cellXfs>'
                   '<colors><indexedColors><rgbColor rgb="FFFF0000"/></indexedColors></colors>',
            sst='<si><t>Name</t></si><si><r><t>a</t></r><r><rPr><b/><rFont val="X"/></rPr><t>b</t></r></si>')
    package(os.path.join(out, "formulas.xlsx"),
            '<row r="1"><c r="A1"><f t="shared" ref="A1:A3" si="0">B1*2</f><v>2</v></c>'
            '<c r="C1"><f t="array" ref="C1:D2">{1,2;3,4}</f><v>1</v></c><c r="D1"><v>2</v></c></row>'
            '<row r="2"><c r="A2"><f t="shared" si="0"/><v>4</v></c><c r="B2"><f t="shared" si="7"/><v>1</v></c>'
            '<c r="C2"><v>3</v></c></row>',
            names='<definedName name="N">S!$A$1:$B$2</definedName><definedName name="Bad">SUM(</definedName>')
    # Sheets with everything besides cells, and with decoration that does not resolve.
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/excel/component/sheet_parts.py")
    for kind in ("everything", "faults"):
        subprocess.run([sys.executable, fixtures, kind, os.path.join(out, "parts_%s.xlsx" % kind)], check=True)
    # Every part under a namespace prefix (tests/fixtures/wild/make_wild.py makes it).
    shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/fixtures/wild/prefixed.xlsx"),
                    os.path.join(out, "prefixed_package.xlsx"))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes .xlsx fixtures whose sheets carry everything besides cells: sheet_parts.py KIND OUT.

KIND is one of:
  everything  a worksheet with a frozen pane, a filter with a sort state, conditional formats,
              a validation, merged cells, web and internal hyperlinks, a protected sheet with a
              hashed password, page setup with printer settings, comments with their VML shapes,
              a table with a query table, a drawing with a picture and a chart, a pivot table
              with its cache, a print area, and a chartsheet with its own chart
  faults      a comment whose author is beyond the list, a format id beyond the styles and a
              drawing relationship whose part is missing
  hostile     10,000 VML shapes and drawing relationships that lead back to the drawing

Every part is literal XML written here (the picture is a PNG made with zlib); zip_parts.py
packs the folder.
"""
import os
import struct
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zip_parts  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument."
XDR = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
C = "http://schemas.openxmlformats.org/drawingml/2006/chart"
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'


def png(width=2, height=2):
    """A small RGB picture."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def rels(items):
    out = DECL + '<Relationships xmlns="%s">' % PKG_REL
    for rid, kind, target, *external in items:
        mode = ' TargetMode="External"' if external else ""
        out += '<Relationship Id="%s" Type="%s" Target="%s"%s/>' % (rid, kind, target, mode)
    return out + "</Relationships>"


def r(kind):
    return REL + "/" + kind


class Package:
    def __init__(self):
        self.parts = {}
        self.overrides = []

    def add(self, name, data, content_type=None):
        self.parts[name] = data if isinstance(data, bytes) else data.encode("utf-8")
        if content_type:
            self.overrides.append((name, content_type))

    def write(self, out):
        types = DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        types += '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        types += '<Default Extension="xml" ContentType="application/xml"/>'
        types += '<Default Extension="png" ContentType="image/png"/>'
        types += '<Default Extension="bin" ContentType="%sspreadsheetml.printerSettings"/>' % CT
        types += '<Default Extension="vml" ContentType="%svmlDrawing"/>' % CT
        for name, content_type in self.overrides:
            types += '<Override PartName="/%s" ContentType="%s"/>' % (name, content_type)
        types += "</Types>"
        self.add("[Content_Types].xml", types)
        with tempfile.TemporaryDirectory() as folder:
            for name, data in self.parts.items():
                path = os.path.join(folder, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            zip_parts.main(folder, out)


def cell(ref, value):
    if isinstance(value, str):
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, value)
    return '<c r="%s"><v>%s</v></c>' % (ref, value)


def sheet_data(rows):
    out = "<sheetData>"
    for number, cells in rows:
        out += '<row r="%d">%s</row>' % (number, "".join(cell(ref, v) for ref, v in cells))
    return out + "</sheetData>"


def styles(dxfs):
    dxf = "".join('<dxf><font><b/><color rgb="FF9C0006"/></font></dxf>' for _ in range(dxfs))
    return (DECL + '<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/>'
            '</fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
            '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
            '<dxfs count="%d">%s</dxfs></styleSheet>' % (MAIN, dxfs, dxf))


def vml_shape(n, row, col, fill="#ffffe1", anchor=True, kind="Note"):
    a = "<x:Anchor>%d, 15, %d, 10, %d, 31, %d, 9</x:Anchor>" % (col + 1, max(row - 1, 0), col + 3, row + 3)
    return ('<v:shape id="_x0000_s%d" type="#_x0000_t202" style="position:absolute;visibility:hidden" '
            'fillcolor="%s" o:insetmode="auto"><v:fill color2="%s"/><v:textbox><div/></v:textbox>'
            '<x:ClientData ObjectType="%s"><x:MoveWithCells/>%s<x:AutoFill>False</x:AutoFill><x:Row>%d</x:Row>'
            '<x:Column>%d</x:Column></x:ClientData></v:shape>' % (1025 + n, fill, fill, kind, a if anchor else "", row, col))


def vml(shapes):
    return ('<xml xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" '
            'xmlns:x="urn:schemas-microsoft-com:office:excel"><o:shapelayout v:ext="edit"><o:idmap v:ext="edit" '
            'data="1"/></o:shapelayout><v:shapetype id="_x0000_t202" coordsize="21600,21600" o:spt="202" '
            'path="m,l,21600r21600,l21600,xe"><v:stroke joinstyle="miter"/><v:path gradientshapeok="t" '
            'o:connecttype="rect"/></v:shapetype>%s</xml>' % shapes)


def comments(authors, items):
    out = DECL + '<comments xmlns="%s"><authors>%s</authors><commentList>' % (
        MAIN, "".join("<author>%s</author>" % a for a in authors))
    for ref, author, text in items:
        out += '<comment ref="%s" authorId="%d"><text>%s</text></comment>' % (ref, author, text)
    return out + "</commentList></comments>"


def chart(ref):
    return (DECL + '<c:chartSpace xmlns:c="%s" xmlns:a="%s" xmlns:r="%s"><c:chart><c:plotArea><c:layout/>'
            '<c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/><c:ser>'
            '<c:idx val="0"/><c:order val="0"/><c:val><c:numRef><c:f>%s</c:f></c:numRef></c:val></c:ser>'
            '<c:axId val="10"/><c:axId val="20"/></c:barChart><c:catAx><c:axId val="10"/><c:scaling>'
            '<c:orientation val="minMax"/></c:scaling><c:delete val="0"/><c:axPos val="b"/><c:crossAx val="20"/>'
            '</c:catAx><c:valAx><c:axId val="20"/><c:scaling><c:orientation val="minMax"/></c:scaling>'
            '<c:delete val="0"/><c:axPos val="l"/><c:crossAx val="10"/></c:valAx></c:plotArea></c:chart>'
            '</c:chartSpace>' % (C, A, REL, ref))


def anchor(body, col1, row1, col2, row2):
    return ('<xdr:twoCellAnchor><xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
            '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff>'
            '<xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>%s<xdr:clientData/></xdr:twoCellAnchor>'
            % (col1, row1, col2, row2, body))


def picture(rid):
    return ('<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="2" name="Picture 1"/><xdr:cNvPicPr/></xdr:nvPicPr>'
            '<xdr:blipFill><a:blip r:embed="%s"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>'
            '<xdr:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="190500" cy="190500"/></a:xfrm>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>' % rid)


def chart_frame(rid, n=3):
    return ('<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="%d" name="Chart %d"/>'
            '<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/>'
            '</xdr:xfrm><a:graphic><a:graphicData uri="%s"><c:chart xmlns:c="%s" r:id="%s"/></a:graphicData>'
            '</a:graphic></xdr:graphicFrame>' % (n, n, C, C, rid))


def drawing(body):
    return DECL + '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s" xmlns:r="%s">%s</xdr:wsDr>' % (XDR, A, REL, body)


def workbook(package, sheets, extra_wb="", defined="", wb_rels=(), before=""):
    """sheets: (name, kind, part) with kind "worksheet" or "chartsheet"."""
    entries, items = "", []
    for i, (name, kind, part) in enumerate(sheets, 1):
        entries += '<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i, i)
        items.append(("rId%d" % i, r(kind), part))
    items += [("rIdS", r("styles"), "styles.xml")] + list(wb_rels)
    package.add("xl/workbook.xml", DECL + '<workbook xmlns="%s" xmlns:r="%s">%s<sheets>%s</sheets>%s%s</workbook>' % (
        MAIN, REL, before, entries, "<definedNames>%s</definedNames>" % defined if defined else "", extra_wb),
        CT + "spreadsheetml.sheet.main+xml")
    package.add("xl/_rels/workbook.xml.rels", rels(items))
    package.add("_rels/.rels", rels([("rId1", r("officeDocument"), "xl/workbook.xml")]))


def worksheet(body):
    return DECL + '<worksheet xmlns="%s" xmlns:r="%s">%s</worksheet>' % (MAIN, REL, body)


def everything(out):
    p = Package()
    rows = [(1, [("A1", "Name"), ("B1", "Value"), ("C1", "Code"), ("E1", "Key"), ("F1", "Val")])]
    for n in range(2, 11):
        rows.append((n, [("A%d" % n, "item%d" % n), ("B%d" % n, n * 1.5), ("C%d" % n, n)] +
                     ([("E%d" % n, "k%d" % n), ("F%d" % n, n)] if n <= 4 else [])))
    body = ('<sheetPr codeName="Data"><tabColor rgb="FF00B050"/></sheetPr><dimension ref="A1:F10"/>'
            '<sheetViews><sheetView tabSelected="1" workbookViewId="0"><pane ySplit="1" topLeftCell="A2" '
            'activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft" activeCell="B3" sqref="B3"/>'
            '</sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/>' + sheet_data(rows) +
            '<sheetProtection algorithmName="SHA-512" hashValue="aGFzaA==" saltValue="c2FsdA==" spinCount="100000" '
            'sheet="1" objects="1" scenarios="1"/>'
            '<autoFilter ref="A1:C10"><filterColumn colId="0"><filters><filter val="item2"/><filter val="item3"/>'
            '</filters></filterColumn><filterColumn colId="1"><top10 val="5"/></filterColumn><filterColumn colId="2">'
            '<customFilters><customFilter operator="greaterThan" val="3"/></customFilters></filterColumn>'
            '<sortState ref="A2:C10"><sortCondition ref="A2:A10"/><sortCondition descending="1" ref="B2:B10"/>'
            '</sortState></autoFilter>'
            '<mergeCells count="1"><mergeCell ref="H1:I2"/></mergeCells>'
            '<conditionalFormatting sqref="B2:B10"><cfRule type="cellIs" dxfId="0" priority="1" operator="greaterThan">'
            '<formula>5</formula></cfRule></conditionalFormatting>'
            '<conditionalFormatting sqref="C2:C10 A12"><cfRule type="expression" priority="2"><formula>C2&gt;1</formula>'
            '<formula>C3</formula><formula>C4</formula><formula>C5</formula></cfRule></conditionalFormatting>'
            '<dataValidations count="1"><dataValidation type="list" allowBlank="1" showInputMessage="1" '
            'showErrorMessage="1" sqref="C2:C10"><formula1>"1,2,3"</formula1></dataValidation></dataValidations>'
            '<hyperlinks><hyperlink ref="A1" r:id="rId10" tooltip="site"/><hyperlink ref="A2" location="\'Data\'!C5" '
            'display="go"/></hyperlinks>'
            '<pageMargins left="0.5" right="0.5" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
            '<pageSetup paperSize="9" orientation="landscape" r:id="rId11"/>'
            '<drawing r:id="rId12"/><legacyDrawing r:id="rId13"/><tableParts count="1"><tablePart r:id="rId14"/>'
            '</tableParts>')
    p.add("xl/worksheets/sheet1.xml", worksheet(body), CT + "spreadsheetml.worksheet+xml")
    p.add("xl/worksheets/_rels/sheet1.xml.rels", rels([
        ("rId10", r("hyperlink"), "http://example.com/", True),
        ("rId11", r("printerSettings"), "../printerSettings/printerSettings1.bin"),
        ("rId12", r("drawing"), "../drawings/drawing1.xml"),
        ("rId13", r("vmlDrawing"), "../drawings/vmlDrawing1.vml"),
        ("rId14", r("table"), "../tables/table1.xml"),
        ("rId15", r("comments"), "../comments1.xml"),
        ("rId16", r("pivotTable"), "../pivotTables/pivotTable1.xml")]))
    p.add("xl/printerSettings/printerSettings1.bin", b"\x01\x02printer\x00settings\xff")
    p.add("xl/comments1.xml", comments(["Ann", "Bob"], [
        ("A1", 0, "<t>first note</t>"),
        ("B1", 1, '<r><rPr><b/><sz val="9"/><rFont val="Tahoma"/></rPr><t>Bob:</t></r><r><t xml:space="preserve"> second</t></r>'),
        ("C5", 0, "<t>third note</t>")]), CT + "spreadsheetml.comments+xml")
    p.add("xl/drawings/vmlDrawing1.vml", vml(
        vml_shape(0, 0, 0, fill="#FF0000", anchor=False) + vml_shape(1, 0, 1) + vml_shape(2, 4, 2) +
        vml_shape(3, 7, 7, kind="Button")))
    p.add("xl/drawings/drawing1.xml", drawing(anchor(picture("rId1"), 9, 1, 10, 3) + anchor(chart_frame("rId2"), 9, 4, 15, 14)),
          CT + "drawing+xml")
    p.add("xl/drawings/_rels/drawing1.xml.rels", rels([
        ("rId1", r("image"), "../media/image1.png"), ("rId2", r("chart"), "../charts/chart1.xml")]))
    p.add("xl/media/image1.png", png())
    p.add("xl/charts/chart1.xml", chart("Data!$B$2:$B$10"), CT + "drawingml.chart+xml")
    p.add("xl/charts/_rels/chart1.xml.rels", rels([
        ("rId1", "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle", "colors1.xml")]))
    p.add("xl/charts/colors1.xml", DECL + '<cs:colorStyle xmlns:cs="http://schemas.microsoft.com/office/drawing/2012/'
          'chartStyle" xmlns:a="%s" meth="cycle" id="10"><a:schemeClr val="accent1"/></cs:colorStyle>' % A,
          "application/vnd.ms-office.chartcolorstyle+xml")
    p.add("xl/tables/table1.xml", DECL + '<table xmlns="%s" id="1" name="Table1" displayName="Table1" ref="E1:F4" '
          'tableType="queryTable" totalsRowShown="0"><autoFilter ref="E1:F4"/><tableColumns count="2">'
          '<tableColumn id="1" uniqueName="1" name="Key" queryTableFieldId="1"/><tableColumn id="2" uniqueName="2" '
          'name="Val" queryTableFieldId="2"/></tableColumns><tableStyleInfo name="TableStyleMedium2" '
          'showFirstColumn="0" showLastColumn="0" showRowStripes="1" showColumnStripes="0"/></table>' % MAIN,
          CT + "spreadsheetml.table+xml")
    p.add("xl/tables/_rels/table1.xml.rels", rels([("rId1", r("queryTable"), "../queryTables/queryTable1.xml")]))
    p.add("xl/queryTables/queryTable1.xml", DECL + '<queryTable xmlns="%s" name="Query1" connectionId="1" '
          'autoFormatId="16" applyNumberFormats="0" applyBorderFormats="0" applyFontFormats="0" '
          'applyPatternFormats="0" applyAlignmentFormats="0" applyWidthHeightFormats="0"><queryTableRefresh '
          'nextId="3"><queryTableFields count="2"><queryTableField id="1" name="Key" tableColumnId="1"/>'
          '<queryTableField id="2" name="Val" tableColumnId="2"/></queryTableFields></queryTableRefresh>'
          '</queryTable>' % MAIN, CT + "spreadsheetml.queryTable+xml")
    p.add("xl/connections.xml", DECL + '<connections xmlns="%s"><connection id="1" name="Query1" type="1" '
          'refreshedVersion="6"><dbPr connection="DSN=none" command="select 1"/></connection></connections>' % MAIN,
          CT + "spreadsheetml.connections+xml")
    # The pivot table reads columns A:B of the data.
    p.add("xl/pivotTables/pivotTable1.xml", DECL + '<pivotTableDefinition xmlns="%s" name="Pivot1" cacheId="5" '
          'dataCaption="Values" applyNumberFormats="0" applyBorderFormats="0" applyFontFormats="0" '
          'applyPatternFormats="0" applyAlignmentFormats="0" applyWidthHeightFormats="1" updatedVersion="6" '
          'minRefreshableVersion="3" createdVersion="6" indent="0" outline="1" outlineData="1">'
          '<location ref="K1:L3" firstHeaderRow="1" firstDataRow="1" firstDataCol="1"/><pivotFields count="2">'
          '<pivotField axis="axisRow" showAll="0"><items count="3"><item x="0"/><item x="1"/><item t="default"/>'
          '</items></pivotField><pivotField dataField="1" showAll="0"/></pivotFields><rowFields count="1">'
          '<field x="0"/></rowFields><rowItems count="2"><i><x/></i><i t="grand"><x/></i></rowItems>'
          '<colItems count="1"><i/></colItems><dataFields count="1"><dataField name="Sum of Value" fld="1" '
          'baseField="0" baseItem="0"/></dataFields></pivotTableDefinition>' % MAIN,
          CT + "spreadsheetml.pivotTable+xml")
    p.add("xl/pivotTables/_rels/pivotTable1.xml.rels", rels([
        ("rId1", r("pivotCacheDefinition"), "../pivotCache/pivotCacheDefinition1.xml")]))
    p.add("xl/pivotCache/pivotCacheDefinition1.xml", DECL + '<pivotCacheDefinition xmlns="%s" xmlns:r="%s" '
          'r:id="rId1" refreshedVersion="6" createdVersion="6" minRefreshableVersion="3" recordCount="2">'
          '<cacheSource type="worksheet"><worksheetSource ref="A1:B3" sheet="Data"/></cacheSource>'
          '<cacheFields count="2"><cacheField name="Name" numFmtId="0"><sharedItems count="2"><s v="item2"/>'
          '<s v="item3"/></sharedItems></cacheField><cacheField name="Value" numFmtId="0"><sharedItems '
          'containsSemiMixedTypes="0" containsString="0" containsNumber="1" minValue="3" maxValue="4.5"/>'
          '</cacheField></cacheFields></pivotCacheDefinition>' % (MAIN, REL),
          CT + "spreadsheetml.pivotCacheDefinition+xml")
    p.add("xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels", rels([
        ("rId1", r("pivotCacheRecords"), "pivotCacheRecords1.xml")]))
    p.add("xl/pivotCache/pivotCacheRecords1.xml", DECL + '<pivotCacheRecords xmlns="%s" count="2"><r><x v="0"/>'
          '<n v="3"/></r><r><x v="1"/><n v="4.5"/></r></pivotCacheRecords>' % MAIN,
          CT + "spreadsheetml.pivotCacheRecords+xml")
    # The chartsheet and its chart.
    p.add("xl/chartsheets/sheet1.xml", DECL + '<chartsheet xmlns="%s" xmlns:r="%s"><sheetPr published="0" '
          'codeName="ChartCode"><tabColor rgb="FFFF0000"/></sheetPr><sheetViews><sheetView zoomScale="80" '
          'workbookViewId="0" zoomToFit="1"/></sheetViews><sheetProtection content="1" objects="1"/>'
          '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
          '<drawing r:id="rId1"/></chartsheet>' % (MAIN, REL), CT + "spreadsheetml.chartsheet+xml")
    p.add("xl/chartsheets/_rels/sheet1.xml.rels", rels([("rId1", r("drawing"), "../drawings/drawing2.xml")]))
    p.add("xl/drawings/drawing2.xml", drawing(
        '<xdr:absoluteAnchor><xdr:pos x="0" y="0"/><xdr:ext cx="9000000" cy="6000000"/>%s<xdr:clientData/>'
        '</xdr:absoluteAnchor>' % chart_frame("rId1", 2)), CT + "drawing+xml")
    p.add("xl/drawings/_rels/drawing2.xml.rels", rels([("rId1", r("chart"), "../charts/chart2.xml")]))
    p.add("xl/charts/chart2.xml", chart("Data!$C$2:$C$10"), CT + "drawingml.chart+xml")
    p.add("xl/styles.xml", styles(3), CT + "spreadsheetml.styles+xml")
    workbook(p, [("Data", "worksheet", "worksheets/sheet1.xml"), ("Chart1", "chartsheet", "chartsheets/sheet1.xml")],
             before='<fileSharing userName="me" algorithmName="SHA-512" hashValue="ZmlsZQ==" saltValue="c2FsdDI=" '
                    'spinCount="1000"/><workbookProtection lockStructure="1" workbookAlgorithmName="SHA-256" '
                    'workbookHashValue="d2I=" workbookSaltValue="czM=" workbookSpinCount="5000"/>',
             extra_wb='<pivotCaches><pivotCache cacheId="5" r:id="rIdP"/></pivotCaches>',
             defined='<definedName name="_xlnm.Print_Area" localSheetId="0">Data!$A$1:$C$10</definedName>',
             wb_rels=[("rIdP", r("pivotCacheDefinition"), "pivotCache/pivotCacheDefinition1.xml"),
                      ("rIdC", r("connections"), "connections.xml")])
    p.write(out)


def faults(out):
    p = Package()
    rows = [(1, [("A1", "x"), ("B1", 2)]), (2, [("A2", "y"), ("B2", 3)])]
    p.add("xl/worksheets/sheet1.xml", worksheet(
        sheet_data(rows) + '<conditionalFormatting sqref="B1:B2"><cfRule type="cellIs" dxfId="40" priority="1" '
        'operator="greaterThan"><formula>1</formula></cfRule></conditionalFormatting><drawing r:id="rId2"/>'
        '<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="http://schemas.microsoft.com/office/'
        'spreadsheetml/2009/9/main"><x14:conditionalFormattings/></ext></extLst>'),
        CT + "spreadsheetml.worksheet+xml")
    p.add("xl/worksheets/_rels/sheet1.xml.rels", rels([
        ("rId1", r("comments"), "../comments1.xml"), ("rId2", r("drawing"), "../drawings/drawing9.xml")]))
    p.add("xl/comments1.xml", comments(["Ann", "Bob"], [("A1", 9, "<t>lost author</t>"), ("B2", 1, "<t>kept</t>")]),
          CT + "spreadsheetml.comments+xml")
    p.add("xl/styles.xml", styles(3), CT + "spreadsheetml.styles+xml")
    workbook(p, [("Data", "worksheet", "worksheets/sheet1.xml")])
    p.write(out)


def hostile(out):
    p = Package()
    p.add("xl/worksheets/sheet1.xml", worksheet(
        sheet_data([(1, [("A1", 1)])]) + '<drawing r:id="rId2"/><legacyDrawing r:id="rId3"/>'),
        CT + "spreadsheetml.worksheet+xml")
    p.add("xl/worksheets/_rels/sheet1.xml.rels", rels([
        ("rId1", r("comments"), "../comments1.xml"), ("rId2", r("drawing"), "../drawings/drawing1.xml"),
        ("rId3", r("vmlDrawing"), "../drawings/vmlDrawing1.vml")]))
    p.add("xl/comments1.xml", comments(["Ann"], [("A%d" % (n + 1), 0, "<t>n%d</t>" % n) for n in range(20)]),
          CT + "spreadsheetml.comments+xml")
    p.add("xl/drawings/vmlDrawing1.vml", vml("".join(vml_shape(n, n % 5000, n // 5000) for n in range(10000))))
    p.add("xl/drawings/drawing1.xml", drawing(anchor(chart_frame("rId1"), 1, 1, 5, 5)), CT + "drawing+xml")
    # The drawing's chart leads back to the drawing and to itself.
    p.add("xl/drawings/_rels/drawing1.xml.rels", rels([
        ("rId1", r("chart"), "../charts/chart1.xml"), ("rId2", r("drawing"), "drawing1.xml")]))
    p.add("xl/charts/chart1.xml", chart("Data!$A$1"), CT + "drawingml.chart+xml")
    p.add("xl/charts/_rels/chart1.xml.rels", rels([
        ("rId1", r("drawing"), "../drawings/drawing1.xml"), ("rId2", r("chart"), "chart1.xml")]))
    p.add("xl/styles.xml", styles(0), CT + "spreadsheetml.styles+xml")
    workbook(p, [("Data", "worksheet", "worksheets/sheet1.xml")])
    p.write(out)


if __name__ == "__main__":
    {"everything": everything, "faults": faults, "hostile": hostile}[sys.argv[1]](sys.argv[2])

/*
 * Turns strings of worksheet, style and shared string XML into an .xlsx file on disk, and lists
 * the cells of such a file as text. A test wraps its rows with SheetXml, puts them into a
 * TXlsxParts and calls Write, which generates the matching content types, relationships and
 * workbook part, writes them into a folder beside the target and has zip_parts.py pack that
 * folder. Packing and Openpyxl both go through Run, which hands back output text and no exit code,
 * so a failed command shows up as text, such as a Python traceback. Strings go into the XML
 * unescaped, so a caller can also build a package that breaks the format's rules.
 */
#pragma once
// Packages made from literal XML parts: the parts are written to a folder and zipped by our own
// script, and openpyxl (a reader we did not write) says what it finds in them.
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/foundation/TempDir.h"
#include "tests/foundation/Command.h"

namespace qm::test {

inline const char* const kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const char* const kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The output of a command.
inline std::string Run(const std::string& command) {
    // Standard error is merged in so that a Python traceback reaches the caller; TRead in the read
    // tests searches the text for it.
    return RunCommand(command + " 2>&1").Output;
}

// Both optional strings are raw XML: before takes elements that must precede sheetData, such as
// cols, and after those that must follow it. The r prefix is declared so that they can carry
// relationship ids. A literal ampersand in a formula has to arrive as &amp;.
inline std::string SheetXml(const std::string& sheetData, const std::string& before = {},
                            const std::string& after = {}) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") +
           kMainNs + "\" xmlns:r=\"" + kRelNs + "\">" + before + "<sheetData>" + sheetData + "</sheetData>" + after +
           "</worksheet>";
}

// A workbook of literal parts. Sheets are named as given; styles and shared strings are
// written only when set.
struct TXlsxParts {
    // The position in the list is the sheet's order in the workbook and also gives its part name
    // and ids. The name goes into an XML attribute as it is.
    std::vector<std::pair<std::string, std::string>> Sheets;  // name, worksheet part
    std::string Styles;
    std::string SharedStrings;
    std::string WorkbookPr;    // inside <workbook>, before <sheets>
    std::string DefinedNames;  // <definedName> elements

    // Writes the package to dir/name and returns its path.
    std::string Write(const TTempDir& dir, const std::string& name) const {
        // For the name "book.xlsx" the parts lie in "book.xlsx.parts" next to the finished file.
        // The folder is not emptied first, so a second package of the same name would find the old
        // parts there.
        const std::string folder = dir.Path(name + ".parts");
        // create_directories makes missing parents too, so these three calls also create the
        // package root and xl.
        std::filesystem::create_directories(folder + "/_rels");
        std::filesystem::create_directories(folder + "/xl/_rels");
        std::filesystem::create_directories(folder + "/xl/worksheets");
        // The default for the extension xml is plain application/xml, so a part that readers
        // recognise by its content type needs an Override. Each one is added in the same block
        // that writes its part, which keeps the list and the folder in step.
        std::string types =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
        std::string rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        std::string sheets;
        for (std::size_t i = 0; i < Sheets.size(); ++i) {
            // One number ties the pieces together: the first sheet, i = 0, becomes sheet1.xml with
            // sheetId 1 and rId1, and the r:id in the workbook part must match the Id in the
            // relationships.
            const std::string n = std::to_string(i + 1);
            types += "<Override PartName=\"/xl/worksheets/sheet" + n +
                     ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
            rels += "<Relationship Id=\"rId" + n +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
                    "Target=\"worksheets/sheet" + n + ".xml\"/>";
            sheets += "<sheet name=\"" + Sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
            dir.Write(name + ".parts/xl/worksheets/sheet" + n + ".xml", Sheets[i].second);
        }
        if (!Styles.empty()) {
            types += "<Override PartName=\"/xl/styles.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
            // The ids rIdS and rIdT cannot collide with the numbered ones of the sheets. The
            // workbook part does not mention them; a reader finds these parts by relationship
            // type.
            rels += "<Relationship Id=\"rIdS\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                    "Target=\"styles.xml\"/>";
            dir.Write(name + ".parts/xl/styles.xml", std::string("<?xml version=\"1.0\"?>\n<styleSheet xmlns=\"") +
                                                         kMainNs + "\">" + Styles + "</styleSheet>");
        }
        if (!SharedStrings.empty()) {
            types += "<Override PartName=\"/xl/sharedStrings.xml\" "
                     "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
            rels += "<Relationship Id=\"rIdT\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                    "Target=\"sharedStrings.xml\"/>";
            dir.Write(name + ".parts/xl/sharedStrings.xml",
                      std::string("<?xml version=\"1.0\"?>\n<sst xmlns=\"") + kMainNs + "\">" + SharedStrings + "</sst>");
        }
        types += "</Types>";
        rels += "</Relationships>";
        dir.Write(name + ".parts/[Content_Types].xml", types);
        dir.Write(name + ".parts/xl/_rels/workbook.xml.rels", rels);
        // The package's entry point: a reader starts at this root relationship to find
        // xl/workbook.xml. Targets in the workbook's own relationships are relative to xl.
        dir.Write(name + ".parts/_rels/.rels",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                  "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                  "Target=\"xl/workbook.xml\"/></Relationships>");
        // The schema fixes the order of the children: workbookPr, then sheets, then definedNames.
        std::string workbook = std::string("<?xml version=\"1.0\"?>\n<workbook xmlns=\"") + kMainNs +
                               "\" xmlns:r=\"" + kRelNs + "\">" + WorkbookPr + "<sheets>" + sheets + "</sheets>";
        if (!DefinedNames.empty()) workbook += "<definedNames>" + DefinedNames + "</definedNames>";
        workbook += "</workbook>";
        dir.Write(name + ".parts/xl/workbook.xml", workbook);
        const std::string out = dir.Path(name);
        // The script's output is dropped, so a failed packing is noticed when the file is opened
        // and not here. The paths stand in single quotes and must not contain one.
        Run(std::string("/usr/bin/python3 '") + QM_COMPONENT_TEST_DIR + "/zip_parts.py' '" + folder + "' '" + out + "'");
        return out;
    }
};

// What openpyxl finds: every sheet's non-empty cells as "Sheet!A1=repr(value)", one a line.
inline std::string Openpyxl(const std::string& path) {
    TTempDir dir;
    // The workbook is loaded without data_only, so a formula cell prints its formula and not its
    // stored value. A text cell A1 of Sheet1 prints as Sheet1!A1='Name'.
    const std::string script = dir.Write("read.py",
                                         "import sys, openpyxl\n"
                                         "b = openpyxl.load_workbook(sys.argv[1])\n"
                                         "for s in b.worksheets:\n"
                                         "  for row in s.iter_rows():\n"
                                         "    for c in row:\n"
                                         "      if c.value is not None:\n"
                                         "        print('%s!%s=%r' % (s.title, c.coordinate, c.value))\n");
    return Run("/usr/bin/python3 '" + script + "' '" + path + "'");
}

}  // namespace qm::test

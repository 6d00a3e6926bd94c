/*
 * Builds .xls test input from hand-made records and reads it back as text. TData packs fields into
 * a record body, the small factory functions give that body an id, and Stream or Workbook frames
 * the list into bytes; Workbook also fills in sheet positions, can encrypt, and wraps the result
 * in a compound file. TXlsBook loads such bytes into a model, and Dump prints one sheet's cells.
 * Xlrd prints the first sheet of a file with the same cell lines, after a line of sheet names, so
 * the two readers can be compared.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "excel/xls/BIFF5.h"
#include "excel/model/BIFF_Stream.h"
#include "excel/model/XLSClassFactory.h"
#include "excel/model/XssDataWorksheet.h"
#include "excel/model/XssManager.h"
#include "excel/base/XLSClasses.h"
#include "excel/xls/BIFF_Utils.h"
#include "tests/excel/model/ModelTestUtil.h"
#include "tests/foundation/TempDir.h"
#include "tests/foundation/Command.h"

// Test-side generator of .xls files: record lists turned into workbook
// streams, wrapped by our compound-file writer or written plain (BIFF2-4).
namespace qm::test {

inline std::string TextOf(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// Record data built field by field, little-endian.
class TData {
public:
    TData& B(std::uint8_t v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    // Low byte first: 0x0809 is stored as 09 08. D builds on this, low word first.
    TData& W(std::uint16_t v) { return B(static_cast<std::uint8_t>(v)).B(static_cast<std::uint8_t>(v >> 8)); }
    TData& D(std::uint32_t v) { return W(static_cast<std::uint16_t>(v)).W(static_cast<std::uint16_t>(v >> 16)); }
    // Copies the double as it lies in memory, so the little-endian result relies on a
    // little-endian host.
    TData& F(double v) {
        char raw[8];
        std::memcpy(raw, &v, 8);
        bytes.append(raw, 8);
        return *this;
    }
    // Appends by length, so zero bytes inside the view are kept. No count is written.
    TData& S(std::string_view raw) {
        bytes.append(raw);
        return *this;
    }
    TData& Zeros(std::size_t n) {
        bytes.append(n, '\0');
        return *this;
    }
    // Flag byte 0 and 8-bit characters.
    TData& Chars8(std::string_view text) { return B(0).S(text); }
    // Flag byte 1 and UTF-16 characters (the text given as UTF-16 units).
    TData& Chars16(std::u16string_view text) {
        // No count goes in front, so the caller writes it: u"A" adds just 01 41 00.
        B(1);
        for (char16_t c : text) W(c);
        return *this;
    }
    // XLUnicodeString: 16-bit count, flag 0, 8-bit characters.
    TData& Str16(std::string_view text) { return W(static_cast<std::uint16_t>(text.size())).Chars8(text); }
    // ShortXLUnicodeString: 8-bit count, flag 0, 8-bit characters.
    TData& Str8(std::string_view text) { return B(static_cast<std::uint8_t>(text.size())).Chars8(text); }
    std::string bytes;
};

// Holds the body only; the 4-byte header of id and size is added when the record is written.
struct TRecord {
    std::uint16_t Id;
    std::string Data;
};
using TRecords = std::vector<TRecord>;

inline TRecord Rec(std::uint16_t id, const TData& data = TData()) { return {id, data.bytes}; }
inline TRecord Word(std::uint16_t id, std::uint16_t value) { return Rec(id, TData().W(value)); }

// The body is 16 bytes, so the framed record takes 20.
inline TRecord Bof8(std::uint16_t type) {
    return Rec(0x0809, TData().W(0x0600).W(type).W(0x18AF).W(0x07CD).D(0x80C9).D(0x0106));
}
inline TRecord Bof5(std::uint16_t type) { return Rec(0x0809, TData().W(0x0500).W(type).W(0x0DBB).W(0x07CC)); }
inline TRecord Eof() { return Rec(0x000A); }
// BOUNDSHEET (BIFF8); the stream position is not used by the reader.
inline TRecord Sheet8(std::string_view name, std::uint8_t hidden = 0, std::uint8_t type = 0) {
    // The four zero bytes must stay first, because Workbook overwrites bytes 0 to 3 with the
    // sheet's position.
    return Rec(0x0085, TData().D(0).B(hidden).B(type).Str8(name));
}
// XF (BIFF8) with font, number format and the rest zero.
inline TRecord Xf8(std::uint16_t font, std::uint16_t format, const TData& tail = TData().W(0x0001).Zeros(14)) {
    // The default tail is 2 + 14 = 16 bytes, for a body of 20. A tail passed in replaces all 16,
    // not just the leading word.
    return Rec(0x00E0, TData().W(font).W(format).S(tail.bytes));
}
inline TRecord Font8(std::string_view name, std::uint16_t height = 200, std::uint16_t weight = 400) {
    return Rec(0x0031, TData().W(height).W(0).W(0x7FFF).W(weight).W(0).B(0).B(0).B(0).B(0).B(static_cast<std::uint8_t>(name.size())).Chars8(name));
}
inline TRecord Number(std::uint16_t col, std::uint16_t row, std::uint16_t xf, double v) {
    // The arguments come column first, but the record stores the row first.
    return Rec(0x0203, TData().W(row).W(col).W(xf).F(v));
}

// The records as one stream.
inline std::string Stream(const TRecords& records) {
    TData out;
    // Each record becomes id, body size, body; Eof() gives 0A 00 00 00. The size field has 16
    // bits, so a body must stay within 65535 bytes. Sheet positions are left as given here.
    for (const TRecord& r : records) out.W(r.Id).W(static_cast<std::uint16_t>(r.Data.size())).S(r.Data);
    return out.bytes;
}

// A compound file whose "Workbook" (BIFF8) or "Book" (BIFF5) stream holds the
// records; with a password, FILEPASS (RC4) is made for it and the stream encrypted.
inline std::vector<std::uint8_t> Workbook(const TRecords& records, TExcelVersion version = xvExcel97,
                                          std::string_view password = {},
                                          const std::function<void(TCompoundFile&)>& extra = nullptr) {
    // BOUNDSHEET n gets the stream position of the n-th sheet BOF.
    TRecords placed = records;
    std::vector<std::uint32_t> bofs;
    std::uint32_t at = 0;
    for (const TRecord& r : placed) {
        // The low byte 09 matches BOF ids of several BIFF versions, such as 0x0009 and 0x0809. The
        // BOF at position 0 opens the workbook globals and is skipped. Every later one counts as a
        // sheet, so the list should hold one per BOUNDSHEET, in the same order.
        if ((r.Id & 0xFF) == 0x09 && at > 0) bofs.push_back(at);
        // The 4 is the record header. With Bof8 (20 bytes), Sheet8("A") (4 + 9 = 13) and Eof (4),
        // the first sheet BOF lies at 37.
        at += 4 + static_cast<std::uint32_t>(r.Data.size());
    }
    std::size_t sheet = 0;
    for (TRecord& r : placed) {
        // A BOUNDSHEET with a body too short for a position, or with no BOF left to pair with,
        // keeps its data.
        if (r.Id != 0x0085 || r.Data.size() < 4 || sheet >= bofs.size()) continue;
        const std::uint32_t position = bofs[sheet++];
        // Low byte first: position 37 becomes 25 00 00 00.
        for (int i = 0; i < 4; ++i) r.Data[static_cast<std::size_t>(i)] = static_cast<char>(position >> (8 * i));
    }
    TMemoryStream target;
    TExtraObjects kept;
    // The callback fills a separate compound file, which reaches the writer through ExtraObjects.
    if (extra) {
        kept.Storage = std::make_unique<TCompoundFile>();
        extra(*kept.Storage);
    }
    {
        // The stream holds pointers to target and kept, so both are declared outside this block
        // and outlive it. The bytes are taken only after Close.
        TXLSStream stream;
        stream.TargetStream = &target;
        stream.ExtraObjects = &kept;
        stream.CreateWrite("", version);
        for (const TRecord& r : placed) {
            std::string data = r.Data;
            if (r.Id == 0x002F && !password.empty()) {
                // MakeFilePass gets a bare pointer without a length, so the body is sized first.
                // The three ones are the low bytes of three 16-bit words. The caller must put a
                // 0x002F record in the list for this to happen.
                data.assign(54, '\0');
                data[0] = 1;
                data[2] = 1;
                data[4] = 1;
                stream.MakeFilePass(reinterpret_cast<std::uint8_t*>(data.data()), password);
            }
            // The size comes from data, not r.Data, since the FILEPASS body may have been
            // replaced.
            stream.WriteHeader(r.Id, static_cast<std::uint16_t>(data.size()));
            stream.WriteRaw(data.data(), static_cast<int32_t>(data.size()));
        }
        // Runs once all records are written, and before Close.
        if (!password.empty()) stream.EncryptStream();
        stream.Close();
    }
    return {target.Memory(), target.Memory() + target.GetSize()};
}

// A model and its file manager, reading workbooks from memory or from files.
struct TXlsBook {
    // The model keeps company with pointers to factory and errors, so they are declared before it
    // and destroyed after it; files, built on the model, goes first.
    TXLSDefaultClassFactory factory;
    TXLSErrorManager errors;
    TXssManager model{&factory, &errors};
    std::unique_ptr<TBIFFFileManager> files;
    TXlsBook() {
        model.CreateMembers();
        files = std::make_unique<TBIFFFileManager>(model);
    }
    void Read(const std::vector<std::uint8_t>& bytes) {
        TMemoryStream source;
        source.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // Writing leaves the position at the end, so it is moved back before the read.
        source.SetPosition(0);
        files->Read(&source);
    }
    void Read(const TRecords& records) { Read(Workbook(records)); }
    void ReadFile(const std::string& path) {
        files->SetFilename(path);
        files->ReadFromFile();
    }
    std::string ReadError(const TRecords& records) {
        return What([&] { Read(records); });
    }
    // The result is dereferenced unchecked, so the index must name a sheet that exists.
    TXssDataWorksheet& Sheet(int32_t index = 0) { return *model.Worksheets().GetItems(index); }
    TXLSCellMMU& Cells(int32_t index = 0) { return *Sheet(index).Cells; }
    // "r,c=type:value" of every cell, in row order; numbers with 15 digits.
    std::string Dump(int32_t index = 0) {
        std::string out;
        TXLSCellMMU& cells = Cells(index);
        if (!cells.BeginIterate(0)) return out;
        while (cells.IterateNext()) {
            const TXLSCellItem& item = cells.IterItem();
            char number[64];
            std::string value;
            // The codes are xlrd's cell types: 1 text, 2 number, 4 boolean, 5 error. Formula cells
            // get the code of their result.
            int type = 0;
            switch (TXLSCellMMU::CellType(item.Type)) {
                case xctFloat:
                case xctFloatFormula:
                    type = 2;
                    // Fifteen digits hide the last-bit noise of doubles: 0.1 + 0.2 prints as 0.3.
                    // The xlrd script uses the same format.
                    std::snprintf(number, sizeof number, "%.15g",
                                  TXLSCellMMU::CellType(item.Type) == xctFloat ? TXLSCellMMU::GetFloat(item)
                                                                               : TXLSCellMMU::GetFormulaFloat(item));
                    value = number;
                    break;
                case xctString: type = 1, value = cells.GetString(item); break;
                case xctStringFormula: type = 1, value = TXLSCellMMU::GetFormulaString(item); break;
                case xctBoolean: type = 4, value = TXLSCellMMU::GetBoolean(item) ? "1" : "0"; break;
                case xctBooleanFormula: type = 4, value = TXLSCellMMU::GetFormulaBoolean(item) ? "1" : "0"; break;
                case xctError:
                case xctErrorFormula: {
                    type = 5;
                    const TXssCellError e = TXLSCellMMU::CellType(item.Type) == xctError
                                                ? TXLSCellMMU::GetError(item)
                                                : TXLSCellMMU::GetFormulaError(item);
                    // Printed as the decimal BIFF error byte, so a division by zero gives 7.
                    value = std::to_string(BIFF_Utils::CellErrorToErrorByte(e));
                    break;
                }
                // This continues the while loop, so a cell of another type, such as a blank, adds
                // no line.
                default: continue;
            }
            out += std::to_string(cells.IterRow()) + "," + std::to_string(cells.IterCol()) + "=" +
                   std::to_string(type) + ":" + value + "\n";
        }
        return out;
    }
};

// Declared ahead because Xlrd calls it before its definition.
inline std::string Python(const std::string& script, const std::string& path);

// What xlrd, a reader we did not write, finds in the file: the sheet names, then the cells.
inline std::string Xlrd(const std::string& path) {
    // Empty and blank cells (types 0 and 6) are skipped and dates (3) count as numbers, because
    // Dump has no date type. Writing UTF-8 bytes keeps the output independent of the locale.
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1])\n"
        "out = ['|'.join(b.sheet_names())]\n"
        "s = b.sheet_by_index(0)\n"
        "for r in range(s.nrows):\n"
        "  for c in range(s.ncols):\n"
        "    x = s.cell(r, c)\n"
        "    if x.ctype in (0, 6): continue\n"
        "    t = 2 if x.ctype == 3 else x.ctype\n"
        "    v = '%.15g' % x.value if t == 2 else ('%d' % x.value if t in (4, 5) else x.value)\n"
        "    out.append('%d,%d=%d:%s' % (r, c, t, v))\n"
        "sys.stdout.buffer.write(('\\n'.join(out) + '\\n').encode('utf-8'))\n";
    return Python(script, path);
}

// The output of a script run by Debian's own python3 with the path as its argument.
inline std::string Python(const std::string& script, const std::string& path) {
    // Stays in scope until the command has returned, as the script lies in this directory.
    TTempDir dir;
    const std::string file = dir.Write("read.py", script);
    // Error output is merged in, so a Python traceback shows up in the returned text. The paths
    // are single-quoted for the shell and must not contain a single quote.
    return RunCommand("/usr/bin/python3 '" + file + "' '" + path + "' 2>&1").Output;
}

}  // namespace qm::test

/*
 * Collects the rows of a new .xls workbook and turns them into a finished file. SetNumber and
 * SetText check the cell, then hand it to records_, whose callback appends BIFF records to a spool
 * on disk, while texts are swapped for numbers in an in-memory table. AddSheet closes the sheet
 * before it, so a sheet owns one unbroken stretch of the spool. Commit writes the file through the
 * TBIFFStreamedCells methods, which hand back texts, dimensions, rows and spooled cells, then
 * reads the result and puts it in place if the counts agree.
 */
#include "excel/component/UXlsStreamBook.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "excel/base/XLSFileStreams.h"
#include "excel/book/XLSBook.h"
#include "excel/xls/BIFF_CompoundWriter.h"
#include "excel/xls/BIFF_Utils.h"
#include "excel/xlsx/XLSReadXLSX.h"
#include "foundation/Exception.h"

namespace qm {

// The cell records of every sheet, one sheet after the other, in an unnamed file beside the
// target: it is gone however the run ends.
class TXLSBiffStreamBook::TSpool {
public:
    explicit TSpool(const std::string& target) : target_(target) {
        std::filesystem::path dir = std::filesystem::path(target).parent_path();
        // A bare name such as "book.xls" has an empty parent path; the spool then goes to the
        // current directory.
        if (dir.empty()) dir = ".";
        file_ = OpenUnnamedFile(dir.string());
        if (!file_) Fail("make");
        buffer_ = std::make_unique<std::uint8_t[]>(BufferSize);
    }
    std::int64_t Size() const { return written_ + static_cast<std::int64_t>(used_); }
    void Append(std::uint16_t id, const std::uint8_t* data, std::size_t size) {
        // A record enters the buffer whole, behind four bytes of id and size. The size field has
        // two bytes, so data may hold at most 65535 bytes, and 4 + 65535 fits an emptied buffer.
        if (used_ + 4 + size > BufferSize) Flush();
        std::uint8_t* p = buffer_.get() + used_;
        StoreBiffWord(p, id);
        StoreBiffWord(p + 2, static_cast<std::uint16_t>(size));
        if (size > 0) std::memcpy(p + 4, data, size);
        used_ += 4 + size;
    }
    void Flush() {
        const auto count = static_cast<std::int64_t>(used_);
        // Cleared so that Fail does not report an errno left by an earlier call; a short write
        // that sets none is reported as EIO.
        errno = 0;
        if (file_->Write(buffer_.get(), count) != count) Fail("write");
        written_ += count;
        used_ = 0;
    }
    // The bytes from offset on, in pieces; the spool then goes on at its end.
    void CopyTo(std::int64_t offset, std::int64_t length, TXLSStream& stream) {
        // The loop below reads into buffer_, so the records still waiting there must reach the
        // file first.
        Flush();
        file_->Seek(offset, soBeginning);
        while (length > 0) {
            const auto want = std::min<std::int64_t>(length, BufferSize);
            errno = 0;
            const std::int64_t n = file_->Read(buffer_.get(), want);
            if (n <= 0) Fail("read");
            stream.WriteRaw(buffer_.get(), static_cast<int32_t>(n));
            length -= n;
        }
        file_->Seek(0, soEnd);
    }

private:
    static constexpr std::size_t BufferSize = 1 << 20;
    [[noreturn]] void Fail(const char* action) const {
        const int error = errno != 0 ? errno : EIO;
        throw EInOutError("Cannot " + std::string(action) + " the temporary file of " + target_ + ": " +
                          std::strerror(error));
    }

    std::string target_;
    std::unique_ptr<TStream> file_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;  // bytes of buffer_ not yet written
    std::int64_t written_ = 0;
};

// Distinct texts in the order first met, in large chunks, with an open-addressing index of
// their numbers: a few bytes per text beyond the text itself.
class TXLSBiffStreamBook::TSharedTexts {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
    // The view points into a chunk. Chunks do not grow past the capacity reserved for them, so the
    // view stays valid while more texts are added, until the table itself is destroyed.
    std::string_view Text(std::int32_t index) const {
        const TEntry& e = entries_[static_cast<std::size_t>(index)];
        return {chunks_[e.Chunk].data() + e.Offset, e.Length};
    }
    std::uint32_t Add(std::string_view text) {
        // Keeps at least half the slots free, so the probe below is sure to meet a free one. 1024
        // slots take 512 texts; the next call finds 513 * 2 > 1024 and doubles them.
        if ((entries_.size() + 1) * 2 > slots_.size()) Grow();
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = Hash(text) & mask;; i = (i + 1) & mask) {
            const std::uint32_t slot = slots_[i];
            if (slot == 0) {
                slots_[i] = static_cast<std::uint32_t>(entries_.size() + 1);
                Store(text);
                return static_cast<std::uint32_t>(entries_.size() - 1);
            }
            if (Text(static_cast<std::int32_t>(slot - 1)) == text) return slot - 1;
        }
    }

private:
    struct TEntry {
        std::uint32_t Chunk, Offset, Length;
    };
    static constexpr std::size_t ChunkSize = 1 << 20;
    static std::size_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
    void Store(std::string_view text) {
        if (chunks_.empty() || chunks_.back().size() + text.size() > chunks_.back().capacity()) {
            chunks_.emplace_back();
            // A text longer than a chunk gets a chunk of its own length.
            chunks_.back().reserve(std::max(ChunkSize, text.size()));
        }
        std::string& chunk = chunks_.back();
        entries_.push_back({static_cast<std::uint32_t>(chunks_.size() - 1), static_cast<std::uint32_t>(chunk.size()),
                            static_cast<std::uint32_t>(text.size())});
        chunk.append(text);
    }
    void Grow() {
        // The size runs 1024, 2048, 4096 and so on. It must stay a power of two, because size - 1
        // serves as the mask here and in Add.
        std::vector<std::uint32_t> slots(std::max<std::size_t>(1024, slots_.size() * 2), 0);
        const std::size_t mask = slots.size() - 1;
        for (std::size_t k = 0; k < entries_.size(); ++k) {
            // The stored texts are distinct, so rehashing looks for a free slot without comparing.
            std::size_t i = Hash(Text(static_cast<std::int32_t>(k))) & mask;
            while (slots[i] != 0) i = (i + 1) & mask;
            slots[i] = static_cast<std::uint32_t>(k + 1);
        }
        slots_ = std::move(slots);
    }

    std::vector<std::string> chunks_;
    std::vector<TEntry> entries_;
    std::vector<std::uint32_t> slots_;  // entry number + 1, 0 free
};

namespace {
// The XF of a cell without a format of its own.
constexpr std::uint16_t DefaultXF = 15;
}  // namespace

// The callback reaches spool_ through this, so spool_ must be made before the first record and
// outlive records_; the order of the members in the class sees to both.
TXLSBiffStreamBook::TXLSBiffStreamBook(const std::string& fileName)
    : fileName_(fileName),
      spool_(std::make_unique<TSpool>(fileName)),
      texts_(std::make_unique<TSharedTexts>()),
      records_([this](std::uint16_t id, const std::uint8_t* data, std::size_t size) { spool_->Append(id, data, size); }) {}

// Defined here because the unique_ptr members need the complete TSpool and TSharedTexts to delete
// them.
TXLSBiffStreamBook::~TXLSBiffStreamBook() = default;

void TXLSBiffStreamBook::EndSheet() {
    if (current_ == nullptr) return;
    // Records still held back belong to this sheet and must be in the spool before its length is
    // measured.
    records_.Flush();
    current_->Length = spool_->Size() - current_->Offset;
    current_ = nullptr;
}

void TXLSBiffStreamBook::AddSheet(const std::string& name, std::size_t position) {
    EndSheet();
    auto sheet = std::make_unique<TSheetSpool>();
    sheet->Name = name;
    sheet->Offset = spool_->Size();
    current_ = sheet.get();
    row_ = 0;
    // A position past the end appends. Sheets written as A, then B at position 0, lie in the spool
    // as A, B but in the workbook as B, A.
    position = std::min(position, workbook_.size());
    workbook_.insert(workbook_.begin() + static_cast<std::ptrdiff_t>(position), current_);
    order_.insert(order_.begin() + static_cast<std::ptrdiff_t>(position), name);
    // The sheets are held by pointer, so workbook_ and current_ stay valid when this vector grows.
    sheets_.push_back(std::move(sheet));
}

void TXLSBiffStreamBook::Cell(int32_t row, int32_t col) {
    if (current_ == nullptr) throw Exception("No worksheet is being written");
    // The format's bounds: the writer splits sheets before them.
    if (row < 0 || row > 65535 || col < 0 || col > 255) throw Exception("A cell beyond column IV or row 65536");
    TSheetSpool& sheet = *current_;
    TXLSCellAreaRec& area = sheet.Area;
    // The rows and the used rows once a row; the columns every cell.
    if (sheet.Rows.empty() || sheet.Rows.back() != row) {
        // Rows may be skipped but must ascend within a sheet: after row 7, row 5 throws and row 9
        // is fine.
        if (!sheet.Rows.empty() && sheet.Rows.back() > row) throw Exception("Rows out of order");
        sheet.Rows.push_back(static_cast<std::uint16_t>(row));
        // A negative Row1 marks a sheet without cells; CheckWritten relies on that too.
        if (area.Row1 < 0) area = {row, row, col, col};
        area.Row2 = row;
    }
    if (col < area.Col1) area.Col1 = col;
    if (col > area.Col2) area.Col2 = col;
    ++sheet.Cells;
}

void TXLSBiffStreamBook::SetNumber(int32_t col, double value) {
    Cell(row_, col);
    records_.Number(col, row_, DefaultXF, value);
}

void TXLSBiffStreamBook::SetText(int32_t col, std::string_view text) {
    // The cell is checked first, so one that is refused leaves no text in the shared table.
    Cell(row_, col);
    records_.SharedText(col, row_, DefaultXF, texts_->Add(text));
}

TXLSBiffStreamBook::TSheetSpool& TXLSBiffStreamBook::SheetAt(int32_t workbookIndex) const {
    // A negative index becomes a huge unsigned one, so at() throws for it as well.
    return *workbook_.at(static_cast<std::size_t>(workbookIndex));
}

int32_t TXLSBiffStreamBook::SharedCount() const { return texts_->Count(); }
std::string_view TXLSBiffStreamBook::SharedText(int32_t index) const { return texts_->Text(index); }
TXLSCellAreaRec TXLSBiffStreamBook::Dimension(int32_t sheet) const { return SheetAt(sheet).Area; }

void TXLSBiffStreamBook::Rows(int32_t sheet, const std::function<void(int32_t row)>& each) const {
    for (const std::uint16_t row : SheetAt(sheet).Rows) each(row);
}

void TXLSBiffStreamBook::CopyCells(int32_t sheet, TXLSStream& stream) {
    const TSheetSpool& spool = SheetAt(sheet);
    spool_->CopyTo(spool.Offset, spool.Length, stream);
}

void TXLSBiffStreamBook::Commit(const std::string& backupName) {
    EndSheet();
    // The globals and every sheet's own records as the model writer makes them for a new
    // workbook of these sheets; the cells come from the spool.
    TXLSBook skeleton;
    skeleton.SetDirectRead(false);
    skeleton.DirectWrite = false;
    skeleton.SetFilename(fileName_);
    skeleton.SetVersion(xvExcel97);
    // Deleting from the last sheet down keeps the remaining indexes valid.
    for (int32_t i = skeleton.Count() - 1; i >= 0; --i) skeleton.Delete(i, 1);
    for (std::size_t i = 0; i < workbook_.size(); ++i) {
        skeleton.Insert(static_cast<int32_t>(i), 1);
        skeleton.Items(static_cast<int32_t>(i))->SetName(workbook_[i]->Name);
    }
    TSafeFileWriteStream file(fileName_);
    skeleton.SaveBIFF([&](TBIFFFileManager& manager) {
        TCfbWorkbookWriter workbook(file);
        WriteBiffWorkbookStream(manager, *this, workbook);
        workbook.Finish();
    });
    // Written: the shared texts, as large as the distinct texts of the rows, leave room for the
    // reader of the read-back.
    texts_ = std::make_unique<TSharedTexts>();
    // The check below opens the file by name, so the buffered bytes must have reached it.
    file.Flush();
    if (OnWritten) OnWritten(file.TempName());
    CheckWritten(file.TempName());
    // Reached when CheckWritten has not thrown; until here the target is untouched.
    file.Commit(backupName);
}

void TXLSBiffStreamBook::CheckWritten(const std::string& tempName) {
    // Read back cell by cell: the sheets, their names, their rows and their cells must be those
    // written, else the run fails and the file stays as it was.
    std::string expected, found;
    for (const TSheetSpool* sheet : workbook_) {
        // Gives a text such as "Data": 3 rows, 6 cells; where the rows are the last used row + 1,
        // so gaps count and an empty sheet has 0. The text for the read-back must be built in
        // exactly the same form.
        expected += "\"" + sheet->Name + "\": " + std::to_string(sheet->Area.Row1 < 0 ? 0 : sheet->Area.Row2 + 1) +
                    " rows, " + std::to_string(sheet->Cells) + " cells; ";
    }
    try {
        TXLSBook again;
        if (!again.ReadHead(tempName, true)) throw Exception("the workbook does not read cell by cell");
        for (int32_t i = 0; i < again.Count(); ++i) {
            int32_t rows = 0;
            std::int64_t cells = 0;
            again.ReadSheetCells(i, true, [&](const TXLSCellValue& cell) {
                rows = std::max(rows, cell.Row + 1);
                ++cells;
            });
            found += "\"" + again.Items(i)->GetName() + "\": " + std::to_string(rows) + " rows, " +
                     std::to_string(cells) + " cells; ";
        }
    } catch (const std::exception& e) {
        // A reader's error takes the place of the counts, so it differs from expected and its text
        // ends up in the message.
        found = e.what();
    }
    if (found != expected)
        throw Exception("The workbook written for " + fileName_ + " does not read back as written (" + expected +
                        "read back: " + found + "); the file is left as it was.");
}

}  // namespace qm

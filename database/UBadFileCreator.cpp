/*
 * Gathers rejected rows in a file that is opened only when there is something to write.
 * SetDataReader has to come first, as it supplies the reader, name and columns that WriteRow uses.
 * StartCreate then begins a run, WriteRow and AppendText open the file through EnsureCreated, and
 * Finish closes it and uses Written to decide whether it stays. Errors while opening, writing or
 * closing are logged and swallowed; those of SetDataReader and StartCreate reach the caller.
 */
#include "database/UBadFileCreator.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Exception.h"
#include "foundation/UFileUtil.h"
#include "foundation/ULog.h"
#include "foundation/USafeFileStream.h"
#include "foundation/USystemUtil.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

void LogError(const char* what, const std::exception& e) {
    TLog::Global().Error(std::string(what) + e.what());
}

}  // namespace

TBadFileCreator::TBadFileCreator() : Writer(std::make_unique<TTxtWriter>()) {
    Writer->SetEncoding("UTF-8 + BOM");
}

TBadFileCreator::~TBadFileCreator() {
    Close();
}

std::string TBadFileCreator::DocumentsBadFileFolder() {
    const std::string documents = USystemUtil::GetMyDocumentsFolder();
    if (documents.empty()) throw Exception("Cannot find the documents folder");
    const std::string folder = documents + "/Quillmoor";
    ::mkdir(folder.c_str(), 0777);
    return folder;
}

void TBadFileCreator::SetDataReader(TDataReader* reader) {
    // Only the pointer is kept, so the reader must outlive the writing of rows.
    Reader = reader;
    FileName = reader->GetBadFileName();
    Writer->SetDelimiter(",");
    Writer->SetQuoteChar('"');
    Writer->SetHeader(reader->HasHeader());
    ColumnCount = reader->GetFieldCount();
    TStringList names;
    for (int i = 0; i < ColumnCount; ++i) names.Add(reader->GetFieldName(i));
    Writer->SetFieldNames(names);
    Writer->SetSourceFieldNames(names);
}

namespace {

// The name stands for something that is there and is no regular file (a symbolic link is
// followed): writing it would wait for a reader (a FIFO) or replace what it is.
bool IsOtherThanRegularFile(const std::string& fileName) {
    // A name that does not exist yet fails stat and so is accepted.
    struct stat st {};
    return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace

void TBadFileCreator::StartCreate() {
    Written = false;
    if (IsOtherThanRegularFile(FileName))
        throw EInOutError("Cannot write the bad file \"" + FileName + "\": it is not a regular file");
}

void TBadFileCreator::FixFolder() {
    std::error_code ec;
    // Noted before the write test, which may itself create the file; such a leftover is removed
    // again below.
    const bool existed = fs::exists(FileName, ec);
    const std::string folder = fs::path(FileName).parent_path().string();
    // The new file is made beside the old one, so the folder must take it; an old one that is
    // read-only or open in another program is left to its owner.
    bool replaceable = true;
    try {
        TSafeFileStream::CheckReplaceable(FileName);
    } catch (const std::exception&) {
        replaceable = false;
    }
    // An empty result means the test passed. A bare file name has no parent path, so the current
    // directory is checked instead.
    if (replaceable && UFileUtil::TestWriteFile(FileName).empty() &&
        ::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) == 0) {
        if (!existed) fs::remove(FileName, ec);
        return;
    }
    // Only the last part of the name is kept. FileName itself changes, so DeleteIfEmpty later
    // looks in the new place.
    FileName = DocumentsBadFileFolder() + "/" + fs::path(FileName).filename().string();
}

void TBadFileCreator::EnsureCreated() {
    // After a failed attempt IsOpen is still false, so the next rejected row tries again.
    if (IsOpen) return;
    Written = false;
    try {
        FixFolder();
        Writer->SetFileName(FileName);
        Writer->BeforeWork();
        IsOpen = true;
    } catch (const std::exception& e) {
        LogError("Create bad file error: ", e);
    }
}

void TBadFileCreator::WriteRow() {
    EnsureCreated();
    if (!IsOpen) return;
    try {
        Writer->BeginRow();
        for (int i = 0; i < ColumnCount; ++i) {
            // Declared inside the loop, so an unreadable column gives an empty text and not the
            // previous column's.
            std::string value;
            try {
                value = Reader->GetFieldText(i);
            } catch (const std::exception&) {
                // The row is rejected for this very column; keep the others.
            }
            Writer->SetValue(i, value);
        }
        Writer->Write();
        Written = true;
    } catch (const std::exception& e) {
        LogError("Write bad file error: ", e);
    }
}

void TBadFileCreator::AppendText(const std::string& text) {
    EnsureCreated();
    if (!IsOpen) return;
    try {
        Writer->WriteText(text + "\r\n");
        Written = true;
    } catch (const std::exception& e) {
        LogError("Write bad file error: ", e);
    }
}

void TBadFileCreator::Finish() {
    Close();
    DeleteIfEmpty();
}

void TBadFileCreator::Close() {
    if (!IsOpen) return;
    // Cleared before AfterWork, so that a failure there does not make the destructor close a
    // second time.
    IsOpen = false;
    try {
        Writer->AfterWork();
    } catch (const std::exception& e) {
        LogError("Close bad file error: ", e);
    }
}

void TBadFileCreator::DeleteIfEmpty() {
    // The type is tested again because Finish may follow a refused StartCreate, and a FIFO or
    // device must not be removed. The error code form keeps a missing file from raising.
    if (Written || IsOtherThanRegularFile(FileName)) return;
    std::error_code ec;
    fs::remove(FileName, ec);
}

}  // namespace qm

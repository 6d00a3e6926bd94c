#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "database/UFileWriter.h"
#include "foundation/UCharsetUtil.h"
#include "foundation/USafeFileStream.h"

namespace qm {

// Turns texts into the bytes of a text file. Encodings, compared without
// case: "ANSI" (the legacy code page), "UTF-8", "UTF-8 + BOM" (EF BB BF),
// "Unicode" (UTF-16 LE, FF FE), "Unicode Big Endian" (UTF-16 BE, FE FF); any
// other name holding "UTF-8" writes UTF-8, the empty name UTF-16 LE without
// a mark, and an unknown name fails OpenFile.
// The new file is written beside the old one and put in place by AfterWork,
// which keeps the previous file as the name with ".bak" appended. A writer
// freed without AfterWork, one whose run AbortWork took back (stopped or
// failed), or one whose write failed, leaves the previous file untouched and
// makes no ".bak".
class TFlatFileWriter : public TFileWriter {
    QM_CLASS(TFlatFileWriter)
public:
    void AfterWork() override;
    // Drops the new file: the old one stays as it was, and no ".bak" is made.
    void AbortWork() override;
    // The new file is open: a run that does not end keeps the old one.
    bool IsAllOrNothing() override { return Stream != nullptr; }
    void Flush() override;

    // Creates the folders and the new file and writes the byte-order mark.
    // Descendants call it from BeforeWork. Raises on an unknown encoding and
    // when the file cannot be created.
    void OpenFile();
    // The text in the file's encoding. Raises EInOutError when no file is open.
    void WriteText(std::string_view text);
    void WriteBOM();
    void WriteAnsi(std::string_view text);
    void WriteUtf8(std::string_view text);
    // In the byte order of the encoding.
    void WriteUtf16(std::string_view text);
    // What OpenFile chose from the encoding name.
    UCharsetUtil::TTextEncoding TextEncoding() const { return textEncoding_; }
    bool HasBom() const { return bom_; }
    // Raises, naming the column and the character, when the value holds a
    // character the file's encoding cannot: the row is refused rather than
    // written with a "?" in its place.
    void CheckEncodable(int column, std::string_view value) const;

    std::string Line;  // the line a descendant builds before writing it
    std::unique_ptr<TSafeFileStream> Stream;

private:
    void Put(std::string_view bytes);

    UCharsetUtil::TTextEncoding textEncoding_ = UCharsetUtil::TTextEncoding::Utf16LE;
    bool bom_ = false;
};

}  // namespace qm

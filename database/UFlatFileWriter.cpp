/*
 * Encodes text and writes it to a new file that replaces the old one only at the end. OpenFile has
 * to run first: it picks the encoding and mark that the write methods and CheckEncodable later
 * follow, then creates Stream. Text and mark both reach the stream through Put, which refuses to
 * work without one. AfterWork commits the stream and AbortWork drops it; both leave Stream empty.
 */
#include "database/UFlatFileWriter.h"

#include "foundation/Exception.h"
#include "foundation/UStringList.h"

namespace qm {

using UCharsetUtil::TTextEncoding;

namespace {

// A new file starts as one empty line; what is written overwrites it.
constexpr std::string_view kNewFile = "\r\n";

}  // namespace

void TFlatFileWriter::OpenFile() {
    const std::string name = FoldCase(Encoding);
    // The mark needs an exact name, while the test for UTF-8 below accepts the text anywhere in
    // the name: "utf-8 plain" gives UTF-8 without a mark.
    bom_ = name == "utf-8 + bom" || name == "unicode" || name == "unicode big endian";
    if (name == "ansi")
        textEncoding_ = TTextEncoding::Ansi;
    else if (name.find("utf-8") != std::string::npos)
        textEncoding_ = TTextEncoding::Utf8;
    else if (name == "unicode big endian")
        textEncoding_ = TTextEncoding::Utf16BE;
    else if (name == "unicode" || name.empty())
        textEncoding_ = TTextEncoding::Utf16LE;
    else
        throw Exception("Unknown encoding: " + Encoding);
    // An unknown encoding has thrown by now, so it leaves no folder or file behind.
    ForceFileFolder();
    // A read-only file or one another program holds is refused before any row.
    TSafeFileStream::CheckReplaceable(FileName);
    NoteOldFile();
    Stream = std::make_unique<TSafeFileStream>(FileName);
    WriteBOM();
}

void TFlatFileWriter::AfterWork() {
    // Moving the stream out leaves Stream empty even when Commit throws, and makes a second call
    // return at once.
    std::unique_ptr<TSafeFileStream> stream = std::move(Stream);
    if (!stream) return;
    // Fills up to two bytes: at position 0 both are written, at position 1 only the "\n", from 2
    // on nothing.
    if (stream->Position() < kNewFile.size()) stream->Write(kNewFile.substr(stream->Position()));
    stream->Commit(FileName + ".bak");
}

void TFlatFileWriter::AbortWork() {
    // The temporary file goes with the stream.
    Stream.reset();
}

void TFlatFileWriter::Flush() {
    if (Stream) Stream->Flush();
}

void TFlatFileWriter::Put(std::string_view bytes) {
    if (!Stream) throw EInOutError("Cannot write file \"" + FileName + "\". The file is not open");
    Stream->Write(bytes);
}

void TFlatFileWriter::WriteText(std::string_view text) {
    switch (textEncoding_) {
        case TTextEncoding::Ansi: WriteAnsi(text); break;
        case TTextEncoding::Utf8: WriteUtf8(text); break;
        default: WriteUtf16(text); break;
    }
}

void TFlatFileWriter::CheckEncodable(int column, std::string_view value) const {
    if (textEncoding_ != TTextEncoding::Ansi) return;
    const auto i = static_cast<std::size_t>(column);
    // A column past the destination names is reported by its number counted from 1, so index 4
    // becomes "5".
    UCharsetUtil::CheckEncodable(value, textEncoding_,
                                 i < DestFieldNames.Count() ? DestFieldNames[i] : std::to_string(column + 1));
}

void TFlatFileWriter::WriteBOM() {
    if (bom_) Put(UCharsetUtil::BomOf(textEncoding_));
}

void TFlatFileWriter::WriteAnsi(std::string_view text) {
    Put(UCharsetUtil::Encode(text, TTextEncoding::Ansi));
}

void TFlatFileWriter::WriteUtf8(std::string_view text) {
    // The text is already UTF-8 in memory and goes out byte for byte.
    Put(text);
}

void TFlatFileWriter::WriteUtf16(std::string_view text) {
    Put(UCharsetUtil::Encode(
        text, textEncoding_ == TTextEncoding::Utf16BE ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE));
}

}  // namespace qm

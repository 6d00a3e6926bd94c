#include "excel/xlsx/package/XLSBookZIP.h"

namespace qm {

void TXLSZipArchiveIntf::SplitName(std::string_view fullName, std::string& folder, std::string& fileName) {
    const std::size_t slash = fullName.rfind('/');
    if (slash == std::string_view::npos || slash == 0) {
        folder.clear();
        fileName = fullName;
    } else {
        folder = fullName.substr(0, slash);
        fileName = fullName.substr(slash + 1);
    }
}

std::string TXLSZipArchiveIntf::JoinName(std::string_view folder, std::string_view fileName) {
    if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    if (!fileName.empty() && fileName.front() == '/') fileName.remove_prefix(1);
    if (folder.empty()) return std::string(fileName);
    return std::string(folder) + "/" + std::string(fileName);
}

TXLSOwnerStream::TXLSOwnerStream(TXLSZipArchive& archive, TXLSZipFile& member, std::string_view name)
    : name_(name), size_(member.Local.UncompressedSize) {
    if (member.Local.Method == 0 || member.Local.Method == 8)
        reader_ = std::make_unique<TXLSZipMemberReader>(*archive.Stream(), member.GetFileName(), member.Local);
}

TXLSZipMemberReader& TXLSOwnerStream::Reader() {
    if (!reader_) throw Exception("ZIP file is not open");
    return *reader_;
}

int64_t TXLSOwnerStream::Read(void* buffer, int64_t count) {
    return Reader().Read(buffer, count);
}

int64_t TXLSOwnerStream::Seek(int64_t offset, TSeekOrigin origin) {
    return Reader().Seek(offset, origin);
}

int64_t TXLSOwnerStream::Write(const void*, int64_t) {
    throw Exception("Not implemented, write");
}

std::unique_ptr<TStream> TXLSZipArchiveIntfXLS::OpenFileStream(std::string_view fullName) {
    const int32_t index = IndexOf(fullName);
    if (index < 0) throw Exception("Can not find file " + std::string(fullName) + " in ZIP");
    return std::make_unique<TXLSOwnerStream>(archive_, *archive_.GetItems(index), fullName);
}

TStream* TXLSZipArchiveIntfXLS::CreateFileStream(std::string_view fullName) {
    std::string folder, fileName;
    SplitName(fullName, folder, fileName);
    return CreateFileStream(folder, fileName);
}

TStream* TXLSZipArchiveIntfXLS::CreateFileStream(std::string_view folder, std::string_view fileName) {
    return archive_.CreateFileStream(JoinName(folder, fileName));
}

void TXLSZipArchiveIntfXLS::CloseFileStream(TStream* stream) {
    auto* deflater = dynamic_cast<TCompressionStream*>(stream);
    if (!deflater) throw Exception("Stream is not TCompressionStream");
    archive_.CloseFileStream(deflater);
}

void TXLSZipArchiveIntfXLS::AddFile(std::string_view fullName, TStream& stream) {
    std::string folder, fileName;
    SplitName(fullName, folder, fileName);
    AddFile(folder, fileName, stream);
}

void TXLSZipArchiveIntfXLS::AddFile(std::string_view folder, std::string_view fileName, TStream& stream) {
    stream.SetPosition(0);
    archive_.AddFile(JoinName(folder, fileName), stream);
}

}  // namespace qm

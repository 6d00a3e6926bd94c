#include "foundation/USafeFileStream.h"

#include "foundation/Exception.h"

namespace qm {

namespace {

[[noreturn]] void RaiseInOutError(const std::string& message, int) { throw EInOutError(message); }

}  // namespace

TSafeFileStream::TSafeFileStream(std::string fileName, unsigned newFileMode)
    : TAtomicFile(std::move(fileName), newFileMode, &RaiseInOutError) {}

void TSafeFileStream::CheckWritable(const std::string& fileName) {
    TAtomicFile::CheckWritable(fileName, &RaiseInOutError);
}

void TSafeFileStream::CheckReplaceable(const std::string& fileName) {
    TAtomicFile::CheckReplaceable(fileName, &RaiseInOutError);
}

}  // namespace qm

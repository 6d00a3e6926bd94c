#pragma once
#include <string>

#include "platform/file/UAtomicFile.h"

namespace qm {

// The atomic file write of the platform layer with the program's own errors: every fault
// raises EInOutError. A failed or abandoned write leaves an existing file of that name as it
// was and no truncated file behind (see TAtomicFile).
class TSafeFileStream : public TAtomicFile {
public:
    explicit TSafeFileStream(std::string fileName, unsigned newFileMode = 0666);

    // EInOutError "Cannot write file <name>: Permission denied" for an existing file that its
    // user may not write.
    static void CheckWritable(const std::string& fileName);
    // CheckWritable, and EInOutError "The file is open in another program: <name>".
    static void CheckReplaceable(const std::string& fileName);
};

}  // namespace qm

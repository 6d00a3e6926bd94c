#pragma once
#include <string>

#include "foundation/ULogAppender.h"

namespace qm {

class TFileLogAppender : public TLogAppender {
public:
    explicit TFileLogAppender(std::string fileName) : FileName(std::move(fileName)) {}
    void Append(const std::string& message) override;

    std::string FileName;
};

}  // namespace qm

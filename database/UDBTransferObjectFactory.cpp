#include "database/UDBTransferObjectFactory.h"

#include "database/UDateFormatParserFactory.h"
#include "foundation/UDBUtil.h"
#include "platform/dac/UUniConnection.h"

namespace qm {

std::string TDBTransferObjectFactory::GetDBKind() const {
    return connection_ ? UDBUtil::ProviderToDBKind(connection_->ProviderName) : std::string();
}

std::unique_ptr<TDateFormatParser> TDBTransferObjectFactory::CreateDateFormatParser(const std::string& kind) {
    return qm::CreateDateFormatParser(kind);
}

int TDBTransferObjectFactory::ReaderFetchSize(std::int64_t readBuffer) {
    return readBuffer >= 1 && readBuffer <= 65535 ? static_cast<int>(readBuffer) : 50;
}

}  // namespace qm

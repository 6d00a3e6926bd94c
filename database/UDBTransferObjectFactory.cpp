/*
 * Creates readers and writers for one connection that the caller owns and must keep alive while
 * they use it. The connection's provider gives the kind, and the kind gives the class to create.
 * Both creation functions raise an exception when no connection is set, while GetDBKind then gives
 * an empty text.
 */
#include "database/UDBTransferObjectFactory.h"

#include "database/UDBReadSettings.h"
#include "database/UDateFormatParserFactory.h"
#include "foundation/Exception.h"
#include "foundation/UDBUtil.h"
#include "foundation/URttiUtil.h"
#include "services/dac/UUniConnection.h"

namespace qm {

std::string TDBTransferObjectFactory::GetDBKind() const {
    return connection_ ? UDBUtil::ProviderToDBKind(connection_->ProviderName) : std::string();
}

TUniConnection& TDBTransferObjectFactory::RequireConnection() const {
    if (!connection_) throw Exception("TDBTransferObjectFactory: no connection is set");
    return *connection_;
}

std::unique_ptr<TUniDBReader> TDBTransferObjectFactory::CreateReader() const {
    TUniConnection& connection = RequireConnection();
    std::unique_ptr<TUniDBReader> reader;
    if (GetDBKind() == "DB2") {
        std::unique_ptr<TDBReader> named =
            TRttiUtil::CreateAs<TDBReader>(UDBUtil::BuildDBClassName(GetDBKind(), "Reader"));
        TUniDBReader* typed = TRttiUtil::CastTo<TDBReader, TUniDBReader>(named.get());
        // Ownership moves only after the cast, so if the cast raises, the object is still freed
        // through named.
        named.release();
        reader.reset(typed);
    } else {
        reader = std::make_unique<TUniDBReader>();
    }
    reader->SetConnection(&connection);
    // The setting is read now; a later change affects only readers created after it.
    reader->SetFetchRows(ReaderFetchSize(TDBReadSettings::ReadBuffer()));
    return reader;
}

std::unique_ptr<TUniDBWriter> TDBTransferObjectFactory::CreateWriter() const {
    TUniConnection& connection = RequireConnection();
    std::unique_ptr<TDBWriter> named =
        TRttiUtil::CreateAs<TDBWriter>(UDBUtil::BuildDBClassName(GetDBKind(), "Writer"));
    TUniDBWriter* typed = TRttiUtil::CastTo<TDBWriter, TUniDBWriter>(named.get());
    named.release();
    std::unique_ptr<TUniDBWriter> writer(typed);
    writer->SetConnection(&connection);
    return writer;
}

std::unique_ptr<TDateFormatParser> TDBTransferObjectFactory::CreateDateFormatParser(const std::string& kind) {
    // The qualifier is needed: the bare name would find this member function and call it without
    // end.
    return qm::CreateDateFormatParser(kind);
}

int TDBTransferObjectFactory::ReaderFetchSize(std::int64_t readBuffer) {
    // For example 1 and 65535 are kept, while 0, -1 and 65536 give 50. The range check comes
    // before the cast, so the int cannot overflow.
    return readBuffer >= 1 && readBuffer <= 65535 ? static_cast<int>(readBuffer) : 50;
}

}  // namespace qm

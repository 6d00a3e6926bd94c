#pragma once

namespace qm {

class TDBTransferObjectFactory;

// The convert factories bound to the source and target connections, set at
// start-up; the application owns them.
inline TDBTransferObjectFactory* SourceConvertObjectFactory = nullptr;
inline TDBTransferObjectFactory* TargetConvertObjectFactory = nullptr;

}  // namespace qm

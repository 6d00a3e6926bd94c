#include "excel/model/XssModelStores.h"

#include "foundation/UStringList.h"

namespace qm {

int32_t TXssTables::Find(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (SameText(GetItems(i)->Name, name)) return i;
    }
    return -1;
}

void TXssGraphicManager::BeforeWrite() {
    for (std::size_t i = 0; i < Images.size(); ++i) {
        if (Images[i].Name.empty()) Images[i].Name = "image" + std::to_string(i + 1);
    }
}

void TXssDrawing::SaveToStream(TStream& stream, TOPC_XLSX&, TOPCItem&) {
    if (Bytes.GetSize() > 0) stream.WriteBuffer(Bytes.Memory(), Bytes.GetSize());
}

}  // namespace qm

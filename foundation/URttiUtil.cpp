#include "foundation/URttiUtil.h"

#include <unordered_map>

#include "foundation/ULog.h"

namespace qm {

namespace {
std::unordered_map<std::string, TRttiUtil::Constructor>& Table() {
    static std::unordered_map<std::string, TRttiUtil::Constructor> table;
    return table;
}
}  // namespace

void TRttiUtil::RegisterClass(const std::string& qualifiedName, Constructor create) {
    Table().emplace(qualifiedName, std::move(create));
}

bool TRttiUtil::IsRegistered(const std::string& qualifiedName) {
    return Table().count(qualifiedName) != 0;
}

std::unique_ptr<TObject> TRttiUtil::CreateObject(const std::string& qualifiedName) {
    const auto it = Table().find(qualifiedName);
    if (it == Table().end()) {
        const std::string message = "Can not find class type: " + qualifiedName;
        TLog::Global().Error(message);
        throw Exception(message);
    }
    return it->second();
}

std::string TRttiUtil::CastErrorText(const char* from, const char* to, const char* real) {
    return std::string("Cast Error: ") + from + " to " + to + ", Real type: " + real;
}

}  // namespace qm

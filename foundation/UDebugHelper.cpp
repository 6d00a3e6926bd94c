#include "foundation/UDebugHelper.h"

#include <memory>
#include <unordered_set>

#include "foundation/ULog.h"
#include "foundation/UStringList.h"

namespace qm {

namespace {

struct TDebugState {
    std::unique_ptr<TMemoryLogAppender> Log;
    std::unordered_set<std::string> SeenKeys;
    ~TDebugState() {
        if (Log) TLog::Global().RemoveAppender(Log.get());
    }
};

TDebugState& State() {
    // The logger registry is made first, so it outlives this state.
    TLog::Global();
    static TDebugState state;
    return state;
}

}  // namespace

void TDebugHelper::Init() {
    TDebugState& s = State();
    if (s.Log) return;
    s.Log = std::make_unique<TMemoryLogAppender>();
    s.Log->SetDebugLevel();
    s.Log->MaxLength = MaxLogLength;
    TLog::Global().AddAppender(s.Log.get());
}

TMemoryLogAppender* TDebugHelper::DebugLog() {
    return State().Log.get();
}

std::string TDebugHelper::GetLogText() {
    const TMemoryLogAppender* log = DebugLog();
    return log != nullptr ? log->GetText() : std::string();
}

void TDebugHelper::Clear() {
    TDebugState& s = State();
    if (s.Log) s.Log->Clear();
    s.SeenKeys.clear();
}

void TDebugHelper::MarkSeen(std::string_view key) {
    State().SeenKeys.insert(FoldCase(key));
}

bool TDebugHelper::IsSeen(std::string_view key) {
    return State().SeenKeys.count(FoldCase(key)) != 0;
}

}  // namespace qm

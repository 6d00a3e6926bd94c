/*
 * Keeps two process-wide callbacks and forwards SQL text to them, answering false when the one
 * needed is empty.
 */
#include "session/ui/USqlWindowHook.h"

namespace qm {

namespace {
// Built on first use, so a call during another file's static initialisation also finds it
// constructed.
TOpenQueryHook& SourceHook() {
    static TOpenQueryHook hook;
    return hook;
}
TOpenQueryHook& DestHook() {
    static TOpenQueryHook hook;
    return hook;
}
}  // namespace

void SetOpenQueryHooks(TOpenQueryHook openSource, TOpenQueryHook openDest) {
    SourceHook() = std::move(openSource);
    DestHook() = std::move(openDest);
}

bool OpenSourceQuery(const std::string& sql) {
    if (!SourceHook()) return false;
    SourceHook()(sql);
    return true;
}

bool OpenDestQuery(const std::string& sql) {
    if (!DestHook()) return false;
    DestHook()(sql);
    return true;
}

}  // namespace qm

#pragma once
#include <functional>
#include <string>

namespace qm {

// The main window's SQL windows, for pages whose "View" shows what a query
// returns: the main window sets the two hooks while it exists.
using TOpenQueryHook = std::function<void(const std::string& sql)>;
void SetOpenQueryHooks(TOpenQueryHook openSource, TOpenQueryHook openDest);
// A SQL window that shows the SQL and runs it; false when no main window is there.
bool OpenSourceQuery(const std::string& sql);
bool OpenDestQuery(const std::string& sql);

}  // namespace qm

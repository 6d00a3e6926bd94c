/*
 * Keeps a process-wide table that maps provider names to session creators, and a fixed table of
 * the columns and restrictions of each metadata kind. A backend must be registered before a
 * session is asked for by its name; the lookup then hands the connect parameters to the creator it
 * finds. The provider table can change at run time and is guarded by a mutex, while the metadata
 * table is built once and then only read, so it needs no lock.
 */
#include "services/dac/UDacProvider.h"

#include <map>
#include <mutex>
#include <utility>

#include "foundation/Exception.h"
#include "foundation/UUtf8.h"

namespace qm {

namespace {

struct TProviders {
    std::mutex Lock;
    std::vector<std::pair<std::string, TDacSessionCreator>> Creators;
};

// The table is built on the first call, so a registration that runs during static initialisation
// of another source file still finds it constructed.
TProviders& Providers() {
    static TProviders providers;
    return providers;
}

}  // namespace

void RegisterDacProvider(const std::string& providerName, TDacSessionCreator create) {
    TProviders& providers = Providers();
    std::lock_guard<std::mutex> guard(providers.Lock);
    // Replacing in place keeps at most one entry per name, ignoring case: "sqlite" after "SQLite"
    // changes the creator and keeps the first spelling.
    for (auto& [name, creator] : providers.Creators)
        if (SameText(name, providerName)) {
            creator = create;
            return;
        }
    providers.Creators.emplace_back(providerName, create);
}

std::unique_ptr<TDacSession> CreateDacSession(const std::string& providerName,
                                              const TDacConnectParams& params) {
    if (providerName.empty()) throw Exception("Provider name is not set");
    TDacSessionCreator create = nullptr;
    {
        // The lock covers only the lookup. The creator is called after its release, so a slow
        // connect does not hold up other threads, and a creator may use the registry itself
        // without deadlocking on the non-recursive mutex.
        TProviders& providers = Providers();
        std::lock_guard<std::mutex> guard(providers.Lock);
        for (const auto& [name, creator] : providers.Creators)
            if (SameText(name, providerName)) create = creator;
    }
    // A name registered with a null creator ends here too.
    if (!create) throw Exception("Unknown provider: " + providerName);
    return create(params);
}

namespace {

struct TKind {
    std::vector<TFieldDef> Columns;
    std::vector<std::string> Restrictions;
};

// Keys must be upper case, because Kind folds the requested name before the lookup: "IndexColumns"
// is found as "INDEXCOLUMNS".
const std::map<std::string, TKind>& Kinds() {
    static const std::map<std::string, TKind> kinds = [] {
        const TFieldDef catalog{"TABLE_CATALOG", ftString}, schema{"TABLE_SCHEMA", ftString},
            table{"TABLE_NAME", ftString}, indexCatalog{"INDEX_CATALOG", ftString},
            indexSchema{"INDEX_SCHEMA", ftString}, index{"INDEX_NAME", ftString};
        std::map<std::string, TKind> m;
        m["TABLES"] = {{catalog, schema, table, {"TABLE_TYPE", ftString}},
                       {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"}};
        m["COLUMNS"] = {{catalog,
                         schema,
                         table,
                         {"COLUMN_NAME", ftString},
                         {"POSITION", ftInteger},
                         {"DATA_TYPE", ftString},
                         {"DATA_LENGTH", ftInteger},
                         {"DATA_PRECISION", ftInteger},
                         {"DATA_SCALE", ftInteger},
                         {"NULLABLE", ftInteger},
                         {"DEFAULT_VALUE", ftMemo}},
                        {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME"}};
        m["INDEXES"] = {{catalog, schema, table, indexCatalog, indexSchema, index, {"UNIQUE", ftInteger}},
                        {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"}};
        m["INDEXCOLUMNS"] = {{catalog,
                              schema,
                              table,
                              indexCatalog,
                              indexSchema,
                              index,
                              {"COLUMN_NAME", ftString},
                              {"COLUMN_POSITION", ftInteger},
                              {"SORT_ORDER", ftString}},
                             {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_NAME"}};
        return m;
    }();
    return kinds;
}

const TKind& Kind(const std::string& kind) {
    const auto it = Kinds().find(UUtf8::AsciiUpper(kind));
    if (it == Kinds().end()) throw Exception("Unknown metadata kind: " + kind);
    return it->second;
}

}  // namespace

// The reference points into the static table and stays valid until program exit.
const std::vector<TFieldDef>& MetaDataColumns(const std::string& kind) {
    return Kind(kind).Columns;
}

// Only restriction names are checked, not their values. For "Tables", TABLE_NAME=EMP passes, while
// COLUMN_NAME=ID raises; an empty list passes once the kind is known.
void CheckMetaDataRequest(const std::string& kind, const TStringList& restrictions) {
    const TKind& k = Kind(kind);
    for (std::size_t i = 0; i < restrictions.Count(); ++i) {
        const std::string name = restrictions.Names(i);
        bool known = false;
        for (const std::string& r : k.Restrictions) known = known || SameText(r, name);
        if (!known) throw Exception("Metadata kind " + kind + " has no restriction " + name);
    }
}

}  // namespace qm

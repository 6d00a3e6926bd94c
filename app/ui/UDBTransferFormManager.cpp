/*
 * Opens SQL windows as children of the pager and gives each a DB object, then optionally loads a
 * file or runs a statement. All three entry points go through OpenSqlForm and pass on its null
 * when no child was created.
 */
#include "app/ui/UDBTransferFormManager.h"

#include <filesystem>

#include "app/ui/USqlForm.h"
#include "database/UDBGlobalStore.h"
#include "foundation/ui/UQtText.h"

namespace qm {

TSqlForm* TDBTransferFormManager::OpenSqlForm(const std::string& caption) {
    auto form = std::make_unique<TSqlForm>();
    // Taken before the move below, which leaves form empty.
    TSqlForm* sqlForm = form.get();
    if (!Pager->CreateChild(std::move(form), ToQ(caption))) return nullptr;
    // With both a source and a target set, the source is used.
    sqlForm->SetDBObject(SourceDBObject ? SourceDBObject : TargetDBObject);
    return sqlForm;
}

TSqlForm* TDBTransferFormManager::OpenQuery() { return OpenSqlForm(" Query"); }

TSqlForm* TDBTransferFormManager::OpenSqlFile(const std::string& fileName) {
    TSqlForm* form = OpenSqlForm(" " + std::filesystem::path(fileName).filename().string());
    if (form) form->LoadSqlFile(fileName);
    return form;
}

TSqlForm* TDBTransferFormManager::OpenQueryAndRun(const std::string& sql) {
    TSqlForm* form = OpenSqlForm(" " + sql);
    if (!form) return nullptr;
    form->SetSqlText(sql);
    form->RunSql();
    return form;
}

}  // namespace qm

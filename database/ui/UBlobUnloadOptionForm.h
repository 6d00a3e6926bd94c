#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "foundation/UObject.h"

namespace Ui {
class BlobUnloadOptionForm;
}

namespace qm {

class TBlobUnloadOptions;

// "BLOB Unload Options": whether BLOB and CLOB values are unloaded, and
// whether BLOB values go to separate files in numbered folders. It shows a
// model's values and writes them back only when closed with OK.
class TBlobUnloadOptionForm : public QDialog, public TObject {
    Q_OBJECT
    QM_CLASS(TBlobUnloadOptionForm)
public:
    TBlobUnloadOptionForm();
    ~TBlobUnloadOptionForm() override;

    // An empty folder shows the documents folder, a count of 0 shows 1000.
    void LoadFromOptions(const TBlobUnloadOptions& options);
    // Modal; true only when closed with OK.
    bool Execute();
    void SaveToOptions(TBlobUnloadOptions& options) const;
    // The folder and the count only with "To Separate File".
    void UpdateEnabled();
    // "Export " and the dialect's names of the two LOB kinds.
    void SetBlobTypeName(const std::string& name);
    void SetClobTypeName(const std::string& name);

    std::unique_ptr<Ui::BlobUnloadOptionForm> ui;
    bool Result = false;
};

}  // namespace qm

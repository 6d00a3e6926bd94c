#pragma once
#include <memory>
#include <optional>
#include <string>

#include "formats/UXmlReader.h"
#include "formats/UXmlSourceOptions.h"
#include "formats/ui/UNodeSourceView.h"
#include "session/ui/USourceController.h"

namespace qm {

class TXmlSourceUIPackage;

// The XML page: the root element and, as they are expanded, the element
// names below it; a node's path is the texts from the root down joined by "|".
class TXmlSourceView : public TNodeSourceView {
    QM_CLASS(TXmlSourceView)
public:
    explicit TXmlSourceView(TXmlSourceUIPackage& package);
    ~TXmlSourceView() override;

    // Stores the path and walks the tree along it ("book" stands for "<book>").
    void SetDataItem(const std::string& path);
    static std::string NodePath(QTreeWidgetItem* node);

    void FillChildren(QTreeWidgetItem* node) override;
    void BuildTree() override;
    void ExpandRootAndSelect() override;
    void ShowPreview(bool withRecordOn) override;
    void RefreshRecordOn() override;
    void NodeChanged(QObject* sender) override;

    TXmlReader Reader;  // the page's own, reopened for every preview

private:
    // The preview's settings and the file's document when they differ from what the grid shows;
    // nothing when it shows them. The reader is set to them.
    std::optional<std::pair<std::string, std::shared_ptr<TXmlDocument>>> PreparePreview(bool withRecordOn);
    void ShowPreviewed(std::pair<std::string, std::shared_ptr<TXmlDocument>> preview);

    // The root's child names as the read found them, until the root is filled.
    std::optional<TStringList> rootChildNames_;
    // The children of the root's lone child (a list of records), found by the read too.
    std::optional<TStringList> recordChildNames_;
    // What the grid shows: the preview's settings and the document they were read from.
    std::string shownPreview_;
    std::shared_ptr<TXmlDocument> shownDocument_;
};

class TXmlSourceController : public TSourceController {
    QM_CLASS(TXmlSourceController)
public:
    void SetModel(TDataConvertModel* model) override;
    void InitUI(TUIPackage* package) override;
    void LoadSessionOptions() override;
    void SaveSessionOptions() override;
    void SetSourceItem(const std::string& name) override;
    TXmlSourceView& XmlView() const { return static_cast<TXmlSourceView&>(*View); }

    TXmlSourceOptions* XmlOptions = nullptr;
};

}  // namespace qm

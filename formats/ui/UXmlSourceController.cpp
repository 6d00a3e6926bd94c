#include "formats/ui/UXmlSourceController.h"

#include <QTreeWidget>

#include "formats/ui/UTxtSourceView.h"
#include "formats/ui/UXmlSourceUIPackage.h"
#include "foundation/URttiUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UStringGrid.h"
#include "session/ui/UPartUIPackage.h"

namespace qm {

TXmlSourceView::TXmlSourceView(TXmlSourceUIPackage& package) : TNodeSourceView(package, "Xml File") {
    ReadDocument = [](const std::string& fileName, const std::shared_ptr<TRunHolder>& holder, std::string& found) {
        TXmlReader::OpenDocument(fileName, holder.get());
        // The root's name (found in the file's head, which is the whole of a one-line file), its
        // children, which the page shows first, and when the root holds one kind of child (a
        // list of records) that child's own: in a long list of records finding them walks every
        // record, which the window's thread then need not do. Names hold no line break: one a
        // line, the root's first, an empty line between the two lists.
        try {
            TXmlReader reader;
            reader.Holder = holder;
            reader.SetFileName(fileName);
            reader.ReadRootName();
            if (reader.RootName().empty()) return;
            const std::string root = "<" + reader.RootName() + ">";
            reader.DataItem = root;
            reader.CollectRecordCandidates();
            const TStringList rootNames = reader.ChildNames();
            found = reader.RootName() + '\n';
            for (std::size_t i = 0; i < rootNames.Count(); ++i) found += rootNames[i] + '\n';
            if (rootNames.Count() == 1) {
                reader.DataItem = root + "|<" + rootNames[0] + ">";
                reader.CollectRecordCandidates();
                found += '\n';
                for (std::size_t i = 0; i < reader.ChildNames().Count(); ++i) found += reader.ChildNames()[i] + '\n';
            }
        } catch (const std::exception&) {
            // The page finds them itself, and reports what fails as it always did.
            found.clear();
        }
    };
}

// A preview's work may use the reader on the read's thread.
TXmlSourceView::~TXmlSourceView() { EndRead(); }

std::string TXmlSourceView::NodePath(QTreeWidgetItem* node) {
    std::string path = FromQ(node->text(0));
    for (QTreeWidgetItem* up = node->parent(); up; up = up->parent()) path = FromQ(up->text(0)) + "|" + path;
    return path;
}

void TXmlSourceView::BuildTree() {
    NodesTree->clear();
    shownPreview_.clear();
    shownDocument_.reset();
    Reader.Close();
    Reader.Holder = Sources();
    Reader.SetFileName(GetFileName());
    rootChildNames_.reset();
    recordChildNames_.reset();
    std::string rootName;
    if (ReadFound.empty()) {
        Reader.ReadRootName();
        rootName = Reader.RootName();
    } else {
        rootName = ReadFound.substr(0, ReadFound.find('\n'));
        std::optional<TStringList>* names = &rootChildNames_;
        names->emplace();
        for (std::size_t at = rootName.size() + 1; at < ReadFound.size();) {
            const std::size_t end = ReadFound.find('\n', at);
            if (end == at) {
                names = &recordChildNames_;
                names->emplace();
            } else {
                (*names)->Add(ReadFound.substr(at, end - at));
            }
            at = end + 1;
        }
    }
    NodesTree->setCurrentItem(AddNode(NodesTree, nullptr, "<" + rootName + ">"));
}

void TXmlSourceView::ExpandRootAndSelect() {
    QTreeWidgetItem* root = NodesTree->topLevelItem(0);
    root->setExpanded(true);
    if (SheetGrid->colCount() <= 1 && root->childCount() == 1) NodesTree->setCurrentItem(root->child(0));
    NodesTree->scrollToTop();
}

void TXmlSourceView::FillChildren(QTreeWidgetItem* node) {
    if (node->childCount() > 0) return;
    // Found by the read: the root's children, and those of its lone child.
    std::optional<TStringList>* found = nullptr;
    if (!node->parent())
        found = &rootChildNames_;
    else if (!node->parent()->parent() && node->parent()->childCount() == 1)
        found = &recordChildNames_;
    if (found && *found) {
        const TStringList names = std::move(**found);
        found->reset();
        for (std::size_t i = 0; i < names.Count(); ++i) AddNode(NodesTree, node, "<" + names[i] + ">");
        if (names.Count() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        return;
    }
    Reader.Close();
    Reader.Holder = Sources();
    Reader.SetFileName(GetFileName());
    Reader.DataItem = NodePath(node);
    Reader.CollectRecordCandidates();
    const TStringList& names = Reader.ChildNames();
    for (std::size_t i = 0; i < names.Count(); ++i) AddNode(NodesTree, node, "<" + names[i] + ">");
    if (names.Count() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    Reader.Close();
}

void TXmlSourceView::NodeChanged(QObject* sender) {
    QTreeWidgetItem* node = NodesTree->currentItem();
    if (!node) return;
    DataItem = NodePath(node);
    RefreshRecordOn();
    // After the read, the page's own choice of the lone record node: its preview, then the rest.
    NextStep([this, sender] { DoChange(sender); });
}

std::optional<std::pair<std::string, std::shared_ptr<TXmlDocument>>> TXmlSourceView::PreparePreview(
    bool withRecordOn) {
    const std::string file = GetFileName();
    const std::string recordOn = withRecordOn ? GetRecordOn() : std::string();
    std::string preview = file + '\n' + DataItem + '\n' + std::to_string(GetSublevel()) + '\n' + recordOn;
    // Restoring a session's path, depth and Record On asks for the same preview up to three
    // times; each would walk every record of a long list again. The document tells whether
    // the file changed since.
    std::shared_ptr<TXmlDocument> document = TXmlReader::OpenDocument(file, Sources().get());
    if (preview == shownPreview_ && document == shownDocument_) return std::nullopt;
    shownPreview_.clear();
    shownDocument_.reset();
    Reader.Close();
    Reader.Holder = Sources();
    Reader.SetFileName(file);
    Reader.DataItem = DataItem;
    Reader.Sublevel = GetSublevel();
    Reader.RecordOn = recordOn;
    return std::pair{std::move(preview), std::move(document)};
}

void TXmlSourceView::ShowPreviewed(std::pair<std::string, std::shared_ptr<TXmlDocument>> preview) {
    ShowRows(Reader, Reader.ValueNodeText(), Reader.GetRowCount());
    Reader.Close();
    shownPreview_ = std::move(preview.first);
    shownDocument_ = std::move(preview.second);
}

void TXmlSourceView::ShowPreview(bool withRecordOn) {
    auto preview = PreparePreview(withRecordOn);
    if (!preview) return;
    UUIUtil::TWaitCursor wait;
    Reader.Open();
    ShowPreviewed(std::move(*preview));
}

void TXmlSourceView::RefreshRecordOn() {
    ShowPreview(false);
    SetRecordOnChoices(Reader.RepeatedPaths());
}

void TXmlSourceView::SetDataItem(const std::string& path) {
    if (WaitForRead([this, path] { SetDataItem(path); })) return;
    DataItem = path;
    QTreeWidgetItem* node = NodesTree->topLevelItem(0);
    if (!node) return;
    FillChildren(node);
    node->setExpanded(true);
    TStringList parts;
    parts.Delimiter = '|';
    parts.StrictDelimiter = true;
    parts.SetDelimitedText(path);
    for (std::size_t i = 1; i < parts.Count(); ++i) {
        const std::string part = parts[i].find('<') == std::string::npos ? "<" + parts[i] + ">" : parts[i];
        QTreeWidgetItem* child = FindChild(node, part);
        if (!child) {
            Dialogs().ShowMessage("Node: \"" + part + "\" not exists.");
            break;
        }
        node = child;
        FillChildren(node);
        node->setExpanded(true);
    }
    NodesTree->setCurrentItem(node);
    // The preview walks every record of a long list: after a read, on the read's thread, in a
    // step of its own.
    NextStep([this] {
        auto preview = PreparePreview(true);
        if (!preview) return;
        OffThreadStep([this] { Reader.Open(); },
                      [this, preview = std::move(*preview)]() mutable { ShowPreviewed(std::move(preview)); });
    });
}

void TXmlSourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    XmlOptions = TRttiUtil::CastTo<TDataConvertModel, TXmlSourceOptions>(model);
}

void TXmlSourceController::InitUI(TUIPackage* package) {
    View = std::make_unique<TXmlSourceView>(*CastPartPackage<TXmlSourceUIPackage>(package));
}

void TXmlSourceController::SaveSessionOptions() {
    const TXmlSourceView& view = XmlView();
    XmlOptions->SetSourceFile(view.GetFileName());
    // While the file is read the page shows no node yet: the model keeps its choice.
    if (view.Reading()) return;
    // The model's samples read what the page opened (once the read is done: one thread at a time).
    XmlOptions->Sources = view.Sources();
    XmlOptions->SetDataItem(view.GetDataItem());
    XmlOptions->Sublevel = view.GetSublevel();
    XmlOptions->RecordOn = view.GetRecordOn();
}

void TXmlSourceController::LoadSessionOptions() {
    // Copies: the steps below may save the page into the model.
    const std::string file = XmlOptions->SourceFile, dataItem = XmlOptions->DataItem,
                      recordOn = XmlOptions->RecordOn;
    const std::int32_t sublevel = XmlOptions->Sublevel;
    TXmlSourceView& view = XmlView();
    TViewEventsOff off(view);
    view.SetFileName(file);
    if (file.empty()) return;
    view.SetDataItem(dataItem);
    view.SetSublevel(sublevel);
    view.SetRecordOn(recordOn);
}

void TXmlSourceController::SetSourceItem(const std::string& name) { XmlView().SetFileName(name); }

}  // namespace qm

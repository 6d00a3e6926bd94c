/*
 * Shows a JSON file as a tree of nodes and previews the records of the chosen node. Opening the
 * file and judging its root happen on a read thread; calls that need the tree meanwhile are put
 * off until the read is done. The tree is filled level by level, and a node's place is kept as a
 * path that NodePath writes and SelectPath walks back. One Reader serves both the tree and the
 * previews, so each use closes it, sets it up anew and opens it.
 */
#include "formats/ui/UJsonSourceController.h"

#include <QComboBox>
#include <QTreeWidget>

#include "formats/UJsonFormatDetector.h"
#include "formats/UJsonReader.h"
#include "formats/UJsonUtil.h"
#include "formats/ui/UJsonSourceUIPackage.h"
#include "formats/ui/UTxtSourceView.h"
#include "foundation/UFileUtil.h"
#include "foundation/URttiUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"
#include "session/ui/UPartUIPackage.h"

namespace qm {

TJsonSourceView::TJsonSourceView(TJsonSourceUIPackage& package)
    : TNodeSourceView(package, "Json File"), ArrayDataModeCombo(package.ArrayDataModeCombo) {
    // The root's look reads the file's first lines (a one-line file whole): on the read's thread too.
    ReadDocument = [](const std::string& fileName, const std::shared_ptr<TRunHolder>& holder, std::string& root) {
        root = RootText(fileName);
        TJsonReader::OpenObjectReader(fileName, holder.get());
    };
    SetEvent(ArrayDataModeCombo, "OnChange", [this](QObject* sender) {
        if (!HasFile()) return;
        // The record choices depend on the mode, so they are refreshed before listeners hear of
        // the change.
        AfterRead([this, sender] {
            RefreshRecordOn();
            DoChange(sender);
        });
    });
    AddControlEvent(ArrayDataModeCombo, "OnChange");
}

std::string TJsonSourceView::GetArrayDataMode() const { return FromQ(ArrayDataModeCombo->currentText()); }

std::vector<QWidget*> TJsonSourceView::ReadLockedControls() const {
    std::vector<QWidget*> controls = TNodeSourceView::ReadLockedControls();
    // A new mode would start a preview on a file still being read, so the combo is locked with the
    // base's controls.
    controls.push_back(ArrayDataModeCombo);
    return controls;
}

void TJsonSourceView::SetArrayDataMode(const std::string& mode) {
    // While a read is running, the call is handed over to be repeated later and ends here. The
    // lambda holds its own copy of the text, as the caller's string may be gone by then.
    if (WaitForRead([this, mode] { SetArrayDataMode(mode); })) return;
    const int index = ArrayDataModeCombo->findText(ToQ(mode), Qt::MatchExactly);
    // An empty mode leaves the current choice alone without a message; the record choices are
    // refreshed in each case.
    if (index >= 0)
        ArrayDataModeCombo->setCurrentIndex(index);
    else if (!mode.empty())
        Dialogs().ShowMessage("Can not set Array Data \"" + mode + "\".");
    RefreshRecordOn();
}

std::string TJsonSourceView::RootText(const std::string& file) {
    // The size test keeps the bracket test off an empty file. A file with {"a":1} and {"a":2} on
    // separate lines has no outer bracket, yet counts as "[]" once the detector recognises its
    // objects.
    if (UFileUtil::GetFileSize(file) > 0 && UJsonUtil::TextStartsWithBracket(file)) return "[]";
    TJsonFormatDetector detector;
    return detector.IsOneObjectPerLine(file) || detector.IsMultipleLineObjects(file) ? "[]" : "{}";
}

void TJsonSourceView::BuildTree() {
    NodesTree->clear();
    NodesTree->setCurrentItem(AddNode(NodesTree, nullptr, ReadFound));
}

void TJsonSourceView::ExpandRootAndSelect() {
    QTreeWidgetItem* root = NodesTree->topLevelItem(0);
    root->setExpanded(true);
    // For a list of objects the first element is opened to show its members, but the root stays
    // selected so that the preview covers the whole list. An object with a single member has that
    // member selected instead.
    if (root->text(0) == "[]" && root->childCount() > 0 && root->child(0)->text(0) == "{}") {
        root->child(0)->setExpanded(true);
        NodesTree->setCurrentItem(root);
    } else if (root->text(0) == "{}" && root->childCount() == 1) {
        NodesTree->setCurrentItem(root->child(0));
    }
    NodesTree->scrollToTop();
}

std::string TJsonSourceView::NodePath(QTreeWidgetItem* node) {
    QTreeWidgetItem* parent = node->parent();
    if (!parent) return FromQ(node->text(0));
    // Elements are told apart by position, members by name. The member "items" in the second
    // element of "orders" under an object root gives "{}|orders^1|items"; the first element of an
    // array root gives "[]^0".
    if (node->text(0) == "{}") return NodePath(parent) + "^" + std::to_string(parent->indexOfChild(node));
    return NodePath(parent) + "|" + FromQ(node->text(0));
}

void TJsonSourceView::FillChildren(QTreeWidgetItem* node) {
    // A filled node is left as it is, so callers may ask again without reading the file twice or
    // doubling the children.
    if (node->childCount() > 0) return;
    Reader.Close();
    Reader.Holder = Sources();
    Reader.SetFileName(GetFileName());
    // Opening the reader at the node's own path makes its root items the node's children.
    Reader.DataItem = NodePath(node);
    Reader.Open();
    const TStringList& items = Reader.RootItems();
    for (std::size_t i = 0; i < items.Count(); ++i) AddNode(NodesTree, node, items[i]);
    // A node without children loses its expand arrow.
    if (items.Count() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
    Reader.Close();
}

void TJsonSourceView::NodeChanged(QObject* sender) {
    QTreeWidgetItem* node = NodesTree->currentItem();
    // The tree may have no current node, for instance after it was cleared.
    if (!node) return;
    DataItem = NodePath(node);
    RefreshRecordOn();
    // Listeners are told in a later step, after the path and the record choices have been brought
    // up to date.
    NextStep([this, sender] { DoChange(sender); });
}

void TJsonSourceView::ShowPreview(bool withRecordOn) {
    UUIUtil::TWaitCursor wait;
    // FillChildren uses the same Reader with another path, so file, path and options are set again
    // before Open.
    Reader.Close();
    Reader.Holder = Sources();
    Reader.SetFileName(GetFileName());
    Reader.DataItem = DataItem;
    Reader.Sublevel = GetSublevel();
    Reader.ArrayDataMode = GetArrayDataMode();
    // An empty value previews the node without the record choice, which RefreshRecordOn needs
    // because the choices are still to be found.
    Reader.RecordOn = withRecordOn ? GetRecordOn() : std::string();
    Reader.Open();
    ShowRows(Reader, Reader.LastSegment(), Reader.GetRowCount());
    Reader.Close();
}

void TJsonSourceView::RefreshRecordOn() {
    ShowPreview(false);
    // The preview has to come first: ArrayPaths reports what that reading found. The combo is
    // switched off for flat array items.
    SetRecordOnChoices(Reader.ArrayPaths());
    SetControlEnabled(RecordOnCombo, GetArrayDataMode() != std::string(TJsonReader::FlatArrayItems));
}

void TJsonSourceView::SetDataItem(const std::string& path) {
    // Without a finished read there is no tree to walk, so the whole call is repeated later with
    // its own copy of the path.
    if (WaitForRead([this, path] { SetDataItem(path); })) return;
    DataItem = path;
    SelectPath();
}

void TJsonSourceView::SelectPath() {
    QTreeWidgetItem* node = NodesTree->topLevelItem(0);
    if (!node) return;
    // Children exist only after their parent is filled, so each step of the walk fills and opens a
    // node before looking below it.
    FillChildren(node);
    node->setExpanded(true);
    TStringList segments;
    segments.Delimiter = '|';
    segments.StrictDelimiter = true;
    segments.SetDelimitedText(DataItem);
    for (std::size_t s = 0; s < segments.Count(); ++s) {
        const std::string& segment = segments[s];
        // A bare root mark names the node the walk starts from. "{}|orders^1" thus begins with
        // "orders^1": the name "orders" leads to the member and the index 1 to its second child.
        if (segment == "{}" || segment == "[]") continue;
        const std::size_t caret = segment.find('^');
        const std::string name = segment.substr(0, caret);
        // In "[]^0" the name is the root mark itself, so no child is searched by name and the
        // index applies to the current node.
        if (name != "{}" && name != "[]") {
            QTreeWidgetItem* child = FindChild(node, name);
            if (!child) {
                Dialogs().ShowMessage("Node: \"" + name + "\" not exists.");
                break;
            }
            node = child;
            FillChildren(node);
            node->setExpanded(true);
        }
        if (caret == std::string::npos) continue;
        const int index = std::stoi(segment.substr(caret + 1));
        // Indexes count from 0: with two children, "^1" is the last one accepted and "^2" is
        // reported.
        if (node->childCount() <= index) {
            Dialogs().ShowMessage("Node \"" + name + "\" child count is " + std::to_string(node->childCount()) +
                                  ", index is " + std::to_string(index));
            break;
        }
        node = node->child(index);
        FillChildren(node);
        node->setExpanded(true);
    }
    // After a break this is the last node that was found, so a path that no longer fits the file
    // still selects its nearest known part.
    NodesTree->setCurrentItem(node);
    NextStep([this] { ShowPreview(true); });
}

void TJsonSourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    // Points into the model that the base was given and owns nothing; load and save rely on it
    // being set.
    JsonOptions = TRttiUtil::CastTo<TDataConvertModel, TJsonSourceOptions>(model);
}

void TJsonSourceController::InitUI(TUIPackage* package) {
    View = std::make_unique<TJsonSourceView>(*CastPartPackage<TJsonSourceUIPackage>(package));
}

void TJsonSourceController::SaveSessionOptions() {
    const TJsonSourceView& view = JsonView();
    // The file name is saved even during a read, as the page knows it from the start.
    JsonOptions->SetSourceFile(view.GetFileName());
    // While the file is read the page shows no node yet: the model keeps its choice.
    if (view.Reading()) return;
    // The model's samples read what the page opened (once the read is done: one thread at a time).
    JsonOptions->Sources = view.Sources();
    JsonOptions->SetDataItem(view.GetDataItem());
    JsonOptions->Sublevel = view.GetSublevel();
    JsonOptions->RecordOn = view.GetRecordOn();
    JsonOptions->ArrayDataMode = view.GetArrayDataMode();
}

void TJsonSourceController::LoadSessionOptions() {
    // Copies: the steps below may save the page into the model.
    const std::string file = JsonOptions->SourceFile, dataItem = JsonOptions->DataItem,
                      mode = JsonOptions->ArrayDataMode, recordOn = JsonOptions->RecordOn;
    const std::int32_t sublevel = JsonOptions->Sublevel;
    TJsonSourceView& view = JsonView();
    TViewEventsOff off(view);
    view.SetFileName(file);
    // Without a file there is no tree, so the remaining settings are not applied.
    if (file.empty()) return;
    view.SetDataItem(dataItem);
    view.SetSublevel(sublevel);
    view.SetArrayDataMode(mode);
    // Comes last because SetArrayDataMode refreshes the record choices, and the saved value has to
    // be picked from the refreshed list.
    view.SetRecordOn(recordOn);
}

void TJsonSourceController::SetSourceItem(const std::string& name) { JsonView().SetFileName(name); }

}  // namespace qm

#include "formats/ui/UNodeSourceView.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeWidget>
#include <filesystem>

#include "formats/ui/UDataGridRender.h"
#include "foundation/UFileLineCountCache.h"
#include "foundation/UFileUtil.h"
#include "foundation/UStringUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/USlotGuard.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UCodeEdit.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "platform/ui/UStringGrid.h"

namespace qm {

void TNodeSourceUIPackage::BindControls(QWidget* form) {
    DataFileEdit = UUIUtil::FindControlOrRaise<TFileNameEdit>(form, "edtDataFile");
    SheetGrid = UUIUtil::FindControlOrRaise<TStringGrid>(form, "grdSheet");
    RowsLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblRows");
    SublevelCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbSublevel");
    NodesTree = UUIUtil::FindControlOrRaise<QTreeWidget>(form, "tvNodes");
    FileContentEdit = UUIUtil::FindControlOrRaise<TCodeEdit>(form, "edtFileContent");
    ShowAsCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbShowAs");
    ValueNodeLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblValueNode");
    RecordOnCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbRecordOn");
    if (SetType != "SetType1To1") DataFileEdit->setEnabled(false);
}

TNodeSourceView::TNodeSourceView(TNodeSourceUIPackage& package, std::string fileWord)
    : DataFileEdit(package.DataFileEdit),
      SheetGrid(package.SheetGrid),
      RowsLabel(package.RowsLabel),
      SublevelCombo(package.SublevelCombo),
      NodesTree(package.NodesTree),
      FileContentEdit(package.FileContentEdit),
      ShowAsCombo(package.ShowAsCombo),
      ValueNodeLabel(package.ValueNodeLabel),
      RecordOnCombo(package.RecordOnCombo),
      FileWord(std::move(fileWord)) {
    SetEvent(DataFileEdit, "OnChange", [this](QObject* sender) {
        // A missing file is reported once; the samples would only fail again.
        if (HasFile() && LoadFile()) DoChange(sender);
    });
    AddControlEvent(DataFileEdit, "OnChange");
    SetEvent(ShowAsCombo, "OnChange", [this](QObject*) { ShowAsChanged(); });
    SetEvent(NodesTree, "OnChange", [this](QObject* sender) { NodeChanged(sender); });
    AddControlEvent(NodesTree, "OnChange");
    SetEvent(SublevelCombo, "OnChange", [this](QObject* sender) {
        if (!HasFile()) return;
        RefreshRecordOn();
        DoChange(sender);
    });
    AddControlEvent(SublevelCombo, "OnChange");
    SetEvent(RecordOnCombo, "OnChange", [this](QObject* sender) {
        if (!HasFile()) return;
        ShowPreview(true);
        DoChange(sender);
    });
    AddControlEvent(RecordOnCombo, "OnChange");
    // Expanding stays on while a model loads, so restoring a path fills the nodes it passes.
    expanding_ = QObject::connect(NodesTree, &QTreeWidget::itemExpanded, NodesTree,
                                  Guarded([this](QTreeWidgetItem* node) { NodeExpanding(node); }));
    NodesTree->setHeaderHidden(true);
}

TNodeSourceView::~TNodeSourceView() { QObject::disconnect(expanding_); }

bool TNodeSourceView::HasFile() const { return !UStringUtil::Trim(GetFileName()).empty(); }

std::string TNodeSourceView::GetFileName() const { return FromQ(DataFileEdit->fileName()); }

void TNodeSourceView::SetFileName(const std::string& fileName) {
    DataFileEdit->setFileName(ToQ(fileName));
    if (HasFile()) LoadFile();
}

int TNodeSourceView::GetSublevel() const { return SublevelCombo->currentText().toInt(); }

void TNodeSourceView::SetSublevel(int level) {
    const int index = SublevelCombo->findText(QString::number(level), Qt::MatchExactly);
    if (index >= 0)
        SublevelCombo->setCurrentIndex(index);
    else
        Dialogs().ShowMessage("Can not set SubLevel to \"" + std::to_string(level) + "\".");
    RefreshRecordOn();
}

std::string TNodeSourceView::GetRecordOn() const { return FromQ(RecordOnCombo->currentText()); }

void TNodeSourceView::SetRecordOn(const std::string& text) {
    const int index = RecordOnCombo->findText(ToQ(text), Qt::MatchFixedString);
    if (index >= 0)
        RecordOnCombo->setCurrentIndex(index);
    else if (!text.empty())
        Dialogs().ShowMessage("Can not set Record On \"" + text + "\".");
    ShowPreview(true);
}

bool TNodeSourceView::LoadFile() {
    const std::string file = GetFileName();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        Dialogs().ShowMessage(FileWord + ": \"" + file + "\" not exists.");
        UUIUtil::FocusIfEnabled(DataFileEdit);
        return false;
    }
    UUIUtil::TWaitCursor wait;
    ShowFileSummary();
    BuildTree();
    ExpandRootAndSelect();
    return true;
}

void TNodeSourceView::ShowFileSummary() {
    const std::string file = GetFileName();
    FileContentEdit->setText(ToQ(UFileUtil::GetFileSummary(file, TFileLineCountCache::GetLineCount(file))));
}

void TNodeSourceView::ShowAsChanged() {
    const bool tree = ShowAsCombo->currentText() == "Struct";
    NodesTree->setVisible(tree);
    FileContentEdit->setVisible(!tree);
}

void TNodeSourceView::NodeExpanding(QTreeWidgetItem* node) {
    FillChildren(node);
    NodesTree->setCurrentItem(node);
}

QTreeWidgetItem* TNodeSourceView::AddNode(QTreeWidget* tree, QTreeWidgetItem* parent, const std::string& text) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, ToQ(text));
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

QTreeWidgetItem* TNodeSourceView::FindChild(QTreeWidgetItem* node, const std::string& text) {
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0) == ToQ(text)) return node->child(i);
    return nullptr;
}

void TNodeSourceView::ShowRows(TDataReader& reader, const std::string& valueNode, std::int64_t rows) {
    ValueNodeLabel->setText(ToQ(valueNode));
    RowsLabel->setText(ToQ(std::to_string(rows) + " Rows"));
    UDataGridRender::RenderPreview(*SheetGrid, reader, PreviewRows);
}

void TNodeSourceView::SetRecordOnChoices(const TStringList& choices) {
    RecordOnCombo->clear();
    for (std::size_t i = 0; i < choices.Count(); ++i) RecordOnCombo->addItem(ToQ(choices[i]));
    RecordOnCombo->setCurrentIndex(-1);
}

bool TNodeSourceView::Validate() {
    if (!DataFileEdit->isEnabled()) return true;
    const std::string file = GetFileName();
    std::error_code ec;
    if (file.empty()) {
        Dialogs().ShowMessage("Please select data file.");
    } else if (!std::filesystem::is_regular_file(file, ec)) {
        Dialogs().ShowMessage(FileWord + ": \"" + file + "\" not exists.");
    } else {
        return true;
    }
    UUIUtil::FocusIfEnabled(DataFileEdit);
    return false;
}

}  // namespace qm

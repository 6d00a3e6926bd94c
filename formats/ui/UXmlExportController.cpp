/*
 * Runs the settings pages of the XML and JSON exports. For each format a UI package finds the
 * controls on the form, a view reads and writes them, and a controller copies the values between
 * the view and the export options. InitUI has to make the view and SetModel has to supply the
 * options before settings are loaded or saved or a source change is passed on. A source change
 * also fills in names taken from the source's item.
 */
#include "formats/ui/UXmlExportController.h"

#include <QComboBox>
#include <QLineEdit>

#include "foundation/URttiUtil.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UDialogService.h"

namespace qm {

// --- XML

void TXmlExportUIPackage::BindControls(QWidget* form) {
    // Only the node type combo is required. The name edits may be missing, and the view then keeps
    // the names in its own strings.
    NodeTypeCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbFieldNodeType");
    RootNameEdit = UUIUtil::FindControl<QLineEdit>(form, "edtRootName");
    RecordNameEdit = UUIUtil::FindControl<QLineEdit>(form, "edtRecordName");
}

bool TXmlExportView::Validate() {
    // Shows the message, moves the focus to the control and gives false, so the first failing
    // check ends the validation.
    const auto refuse = [](const char* message, QWidget* control) {
        Dialogs().ShowWarning(message);
        UUIUtil::FocusIfEnabled(control);
        return false;
    };
    if (GetNodeType().empty()) return refuse("Choice Node Type", Package.NodeTypeCombo);
    // A missing edit skips its check, since the user would have nowhere to type the name.
    if (Package.RootNameEdit && GetRootName().empty()) return refuse("Input Root Name", Package.RootNameEdit);
    if (Package.RecordNameEdit && GetRecordName().empty())
        return refuse("Input Record Name", Package.RecordNameEdit);
    return true;
}

std::string TXmlExportView::GetNodeType() const { return FromQ(Package.NodeTypeCombo->currentText()); }

void TXmlExportView::SetNodeType(const std::string& type) {
    // MatchFixedString ignores letter case, so a stored type that differs only in case is still
    // found.
    const int index = Package.NodeTypeCombo->findText(ToQ(type), Qt::MatchFixedString);
    if (index < 0) {
        Dialogs().ShowWarning("Can not set Node Type to \"" + type + "\".");
        return;
    }
    Package.NodeTypeCombo->setCurrentIndex(index);
}

std::string TXmlExportView::GetRootName() const {
    // The RootName string counts only where there is no edit; with an edit the string is not kept
    // up to date, so read the name through this method.
    return Package.RootNameEdit ? FromQ(Package.RootNameEdit->text()) : RootName;
}

void TXmlExportView::SetRootName(const std::string& name) {
    if (Package.RootNameEdit)
        Package.RootNameEdit->setText(ToQ(name));
    else
        RootName = name;
}

std::string TXmlExportView::GetRecordName() const {
    return Package.RecordNameEdit ? FromQ(Package.RecordNameEdit->text()) : RecordName;
}

void TXmlExportView::SetRecordName(const std::string& name) {
    if (Package.RecordNameEdit)
        Package.RecordNameEdit->setText(ToQ(name));
    else
        RecordName = name;
}

void TXmlExportController::SetModel(TDataConvertModel* model) {
    TFileExportController::SetModel(model);
    // The same model under its own type, kept so that the methods below can reach the XML fields
    // directly.
    XmlOptions = TRttiUtil::CastTo<TDataConvertModel, TXmlExportOptions>(model);
}

void TXmlExportController::InitUI(TUIPackage* package) {
    // The view holds a reference to the package, which therefore has to outlive it.
    View = std::make_unique<TXmlExportView>(*CastPartPackage<TXmlExportUIPackage>(package));
}

void TXmlExportController::SaveSessionOptions() {
    XmlOptions->NodeType = XmlView().GetNodeType();
    XmlOptions->RootName = XmlView().GetRootName();
    XmlOptions->RecordName = XmlView().GetRecordName();
}

void TXmlExportController::LoadSessionOptions() {
    // Events are off while the stored values are filled in, so that loading does not pass for the
    // user's editing.
    View->DetachEvents();
    XmlView().SetNodeType(XmlOptions->NodeType);
    XmlView().SetRootName(XmlOptions->RootName);
    XmlView().SetRecordName(XmlOptions->RecordName);
    View->AttachEvents();
}

void TXmlExportController::SourceChanged(TSourceOptions* source) {
    if (!source) return;
    // Comes first, because the two names shown are read back from the options afterwards.
    XmlOptions->SetItemName(source->ItemName);
    XmlView().SetRootName(XmlOptions->RootName);
    XmlView().SetRecordName(XmlOptions->RecordName);
}

// --- JSON

void TJsonExportUIPackage::BindControls(QWidget* form) {
    FormatCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbJsonFormat");
    ArrayNameEdit = UUIUtil::FindControlOrRaise<QLineEdit>(form, "edtArrayName");
}

TJsonExportView::TJsonExportView(TJsonExportUIPackage& package) : Package(package) {
    // The visibility is brought up to date before the change is reported, so whoever hears of it
    // finds the page already settled.
    SetEvent(Package.FormatCombo, "OnChange", [this](QObject* sender) {
        UpdateArrayNameVisible();
        DoChange(sender);
    });
    AddControlEvent(Package.FormatCombo, "OnChange");
    SetEvent(Package.ArrayNameEdit, "OnChange", [this](QObject* sender) { DoChange(sender); });
    AddControlEvent(Package.ArrayNameEdit, "OnChange");
    UpdateArrayNameVisible();
}

bool TJsonExportView::Validate() {
    // Only the format is required; an empty array name passes.
    if (!GetJsonFormat().empty()) return true;
    Dialogs().ShowWarning("Choice JSON Format");
    UUIUtil::FocusIfEnabled(Package.FormatCombo);
    return false;
}

std::string TJsonExportView::GetJsonFormat() const { return FromQ(Package.FormatCombo->currentText()); }

void TJsonExportView::SetJsonFormat(const std::string& format) {
    const int index = Package.FormatCombo->findText(ToQ(format), Qt::MatchFixedString);
    // An unlisted format leaves the selection as it was, without the warning the XML page gives
    // for a node type.
    if (index < 0) return;
    Package.FormatCombo->setCurrentIndex(index);
    // Called directly because the combo's own handler cannot be relied on while LoadSessionOptions
    // has the events detached.
    UpdateArrayNameVisible();
}

std::string TJsonExportView::GetArrayName() const { return FromQ(Package.ArrayNameEdit->text()); }
void TJsonExportView::SetArrayName(const std::string& name) { Package.ArrayNameEdit->setText(ToQ(name)); }

void TJsonExportView::UpdateArrayNameVisible() {
    // The comparison is exact, letter case included. A disabled edit stays hidden whatever the
    // format. Hiding does not clear the text, so GetArrayName still returns it.
    Package.ArrayNameEdit->setVisible(Package.ArrayNameEdit->isEnabled() && GetJsonFormat() == "Array With Name");
}

void TJsonExportController::SetModel(TDataConvertModel* model) {
    TFileExportController::SetModel(model);
    JsonOptions = TRttiUtil::CastTo<TDataConvertModel, TJsonExportOptions>(model);
}

void TJsonExportController::InitUI(TUIPackage* package) {
    View = std::make_unique<TJsonExportView>(*CastPartPackage<TJsonExportUIPackage>(package));
}

void TJsonExportController::SaveSessionOptions() {
    JsonOptions->JsonFormat = JsonView().GetJsonFormat();
    // Saved for every format, even while the edit is hidden, so the name is still there when the
    // user returns to the named array.
    JsonOptions->ArrayName = JsonView().GetArrayName();
}

void TJsonExportController::LoadSessionOptions() {
    View->DetachEvents();
    JsonView().SetJsonFormat(JsonOptions->JsonFormat);
    JsonView().SetArrayName(JsonOptions->ArrayName);
    View->AttachEvents();
}

// The name goes into the model at once, as the edit's change report would.
void TJsonExportController::SourceChanged(TSourceOptions* source) {
    if (!source) return;
    // With events off the edit's handler does not report this text as a change, which is why the
    // options are set by hand below.
    View->DetachEvents();
    JsonView().SetArrayName(source->ItemName);
    View->AttachEvents();
    JsonOptions->ArrayName = source->ItemName;
}

}  // namespace qm

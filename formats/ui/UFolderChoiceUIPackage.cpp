/*
 * Looks up the folder page's controls by object name and keeps plain pointers to them, from which
 * the page's view is built. BindControls must therefore run before that view is constructed, and
 * the names in the form have to match the strings used here.
 */
#include "formats/ui/UFolderChoiceUIPackage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UFileNameEdit.h"

namespace qm {

void TFolderChoiceUIPackage::BindControls(QWidget* form) {
    DataFolderEdit = UUIUtil::FindControlOrRaise<TDirectoryEdit>(form, "edtDataFolder");
    FilterCombo = UUIUtil::FindControlOrRaise<QComboBox>(form, "cbbFilter");
    RecursiveCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkRecursive");
    FileCountLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblFileCount");
    PreviewButton = UUIUtil::FindControlOrRaise<QAbstractButton>(form, "btnPreview");
    MoveFilesCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkMoveFiles");
    MoveToFolderEdit = UUIUtil::FindControlOrRaise<TDirectoryEdit>(form, "edtMoveToFolder");
    MoveToFolderLabel = UUIUtil::FindControlOrRaise<QLabel>(form, "lblMoveToFolder");
    // The one lookup that accepts a missing control: the pointer then stays null and users of it
    // must test it.
    FirstFileLabel = UUIUtil::FindControl<QLabel>(form, "lblFirstFile");
    FileNameAsColumnCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkFileNameAsColumn");
    WithoutExtCheck = UUIUtil::FindControlOrRaise<QCheckBox>(form, "chkWithoutExt");
}

}  // namespace qm

/*
 * Wires the wizard framework to small parts that find each other by name. TTestUiApp installs
 * TTestUiSessionFactory, which maps a kind and a role to a class name and registers the classes;
 * TTestUiFactory builds the pages and the 1-to-1 map and preview controllers directly. A package
 * finds its edit on a page by object name, a controller wraps that edit in a view, and its save
 * and load methods carry the text to and from the model. Events() and the two planted failure
 * texts are shared by the whole process, so a test that needs a clean start must empty them.
 */
#pragma once
// Stand-in parts for the wizard framework's tests: small pages with the
// named controls, and a source, set choices, a destination and recording
// item-map, field-map and preview parts over the session tests' models.
// Every notable call is appended to Events() so tests can check the order.
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Exception.h"
#include "foundation/ui/UQtText.h"
#include "foundation/ui/UUIUtil.h"
#include "platform/ui/UColumnGrid.h"
#include "platform/ui/UDialogService.h"
#include "platform/ui/UFileNameEdit.h"
#include "session/UConvertApp.h"
#include "session/ui/UConvertSessionUIFactory.h"
#include "session/ui/UDestController.h"
#include "session/ui/UDestSetContainController.h"
#include "session/ui/UFieldMapController.h"
#include "session/ui/UItemMapController.h"
#include "session/ui/UPreviewController.h"
#include "session/ui/USessionUIClassInit.h"
#include "session/ui/USourceController.h"
#include "session/ui/USourceUIPackage.h"
#include "session/ui/UWizardDlg.h"
#include "tests/session/SessionTestFactory.h"

namespace qm::test {

// The static inside an inline function gives one vector to all translation units that include this
// header. It is returned by reference, so callers append to it and clear it in place.
inline std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

// A text source whose refreshes are counted.
class TCountingTxtSourceOptions : public TTestTxtSourceOptions {
    QM_CLASS(TCountingTxtSourceOptions)
public:
    // The entry is written before the base refresh runs, so it stands even if that refresh throws,
    // and it precedes anything the base call logs.
    void Refresh() override {
        Events().push_back("refresh source");
        TTestTxtSourceOptions::Refresh();
    }
};

// A page of the given name with a control per (kind, name): "file", "folder", "edit".
class TTestPage : public TWizardDlg {
public:
    // The kind must be one of the five tested below, because the widget is used unconditionally
    // after them. For example, {"file", "edtDataFile"} makes a TFileNameEdit with the object name
    // edtDataFile, which is the name TTestFileSourceUIPackage later searches for. A button also
    // shows its control name as its caption.
    TTestPage(const char* name, const std::vector<std::pair<std::string, std::string>>& controls)
        : TWizardDlg(name) {
        auto* layout = new QVBoxLayout(WorkArea());
        for (const auto& [kind, control] : controls) {
            QWidget* widget = nullptr;
            if (kind == "file") widget = new TFileNameEdit;
            if (kind == "folder") widget = new TDirectoryEdit;
            if (kind == "edit") widget = new QLineEdit;
            if (kind == "grid") widget = new TColumnGrid;
            if (kind == "button") widget = new QPushButton(ToQ(control));
            widget->setObjectName(ToQ(control));
            // Adding the widget to the layout makes it a child of the work area, which then
            // deletes it, so no pointer is kept here.
            layout->addWidget(widget);
        }
    }
};

// TTestDestUIPackage looks for edtTable, and it is registered for both the destination role and
// the contain role, so renaming that edit breaks both.
inline std::unique_ptr<TWizardDlg> NewDestPage() {
    return std::make_unique<TTestPage>("TestDestDlg", std::vector<std::pair<std::string, std::string>>{
                                                          {"edit", "edtTable"},
                                                          {"grid", "grdFields"},
                                                          {"button", "btnSelectAll"},
                                                          {"button", "btnSelectNone"}});
}

// One named edit of a page as a part: its package finds it, its view reports its changes.
template <class TEdit>
class TEditPackage : public TSourceUIPackage {
public:
    // Only the pointer is stored, so the name must outlive the package. The classes made by the
    // macro below pass string literals, which do.
    explicit TEditPackage(const char* name) : name_(name) {}
    // Edit is null until this has run, so a controller can take the edit from its package only
    // after the page has been bound.
    void BindControls(QWidget* form) override { Edit = UUIUtil::FindControlOrRaise<TEdit>(form, name_); }
    TEdit* Edit = nullptr;

private:
    const char* name_;
};

template <class TEdit>
class TEditView : public TDataConvertView {
public:
    // The handler is set first and then registered with AddControlEvent, which lets DetachEvents
    // and AttachEvents switch it off and on as SetText needs.
    explicit TEditView(TEdit* edit) : Edit(edit) {
        SetEvent(Edit, "OnChange", [this](QObject* sender) { DoChange(sender); });
        AddControlEvent(Edit, "OnChange");
    }
    std::string Text() const { return FromQ(Edit->text()); }
    // Events are detached around the write so that loading a model into the page does not look
    // like an edit by the user, which would report a change while the load is still going on.
    void SetText(const std::string& text) {
        DetachEvents();
        Edit->setText(ToQ(text));
        AttachEvents();
    }
    TEdit* Edit;
};

// Classes registered by name need a type of their own and a constructor without arguments, so the
// macro fixes the edit type and control name in a small subclass. TTestDestUIPackage, for example,
// is a TEditPackage<QLineEdit> that searches for edtTable.
#define QM_TEST_PACKAGE(Name, Edit, Control)                      \
    class Name : public TEditPackage<Edit> {                      \
        QM_CLASS(Name)                                            \
    public:                                                       \
        Name() : TEditPackage<Edit>(Control) {}                   \
    };
QM_TEST_PACKAGE(TTestFileSourceUIPackage, TFileNameEdit, "edtDataFile")
QM_TEST_PACKAGE(TTestFolderChoiceUIPackage, TDirectoryEdit, "edtDataFolder")
QM_TEST_PACKAGE(TTestSchemaChoiceUIPackage, QLineEdit, "edtTables")
QM_TEST_PACKAGE(TTestDestUIPackage, QLineEdit, "edtTable")
#undef QM_TEST_PACKAGE

// A controller over one edit of a page; T decides what the text means.
template <class TBase, class TEdit, class TPackage>
class TEditController : public TBase {
public:
    // The view copies the package's Edit pointer at this moment, so the package's BindControls
    // must have run before. The view does not own the edit; the page does, and must outlive any
    // use of the view.
    void InitUI(TUIPackage* package) override {
        this->View = std::make_unique<TEditView<TEdit>>(CastPartPackage<TPackage>(package)->Edit);
    }
    // The static_cast holds because InitUI stores exactly this view type. Calling it before InitUI
    // would dereference an empty View, so the save, load and validate methods all depend on that
    // order.
    TEditView<TEdit>& EditView() { return static_cast<TEditView<TEdit>&>(*this->View); }
    // Only an entirely empty text is refused; a single space passes. With edtDataFile empty, the
    // warning reads "Please fill in edtDataFile." and the result is false. The warning goes
    // through the dialog service, so a test finds it among the recorded texts.
    bool Validate() override {
        if (!EditView().Text().empty()) return true;
        Dialogs().ShowWarning(std::string("Please fill in ") + FromQ(EditView().Edit->objectName()) + ".");
        return false;
    }
};

class TTestFileSourceController
    : public TEditController<TSourceController, TFileNameEdit, TTestFileSourceUIPackage> {
    QM_CLASS(TTestFileSourceController)
public:
    // The cast result is dereferenced at once, so a model of this type must be attached before
    // options are saved or loaded. The other controllers' Options() methods have the same
    // precondition with their own model types.
    TFileSourceOptions& Options() { return *TRttiUtil::CastTo<TDataConvertModel, TFileSourceOptions>(Model); }
    void SaveSessionOptions() override { Options().SetSourceName(EditView().Text()); }
    void LoadSessionOptions() override { EditView().SetText(Options().SourceFile); }
    // This writes to the edit directly rather than through SetText, so the change handler stays
    // attached and the new item is treated like typed text instead of a quiet load.
    void SetSourceItem(const std::string& name) override {
        Events().push_back("source item " + name);
        EditView().Edit->setText(ToQ(name));
    }
};

class TTestFolderChoiceController
    : public TEditController<TDataConvertController, TDirectoryEdit, TTestFolderChoiceUIPackage> {
    QM_CLASS(TTestFolderChoiceController)
public:
    TTestFolderChoiceOptions& Options() {
        return *TRttiUtil::CastTo<TDataConvertModel, TTestFolderChoiceOptions>(Model);
    }
    void SaveSessionOptions() override { Options().Folder = EditView().Text(); }
    void LoadSessionOptions() override { EditView().SetText(Options().Folder); }
};

class TTestSchemaChoiceController
    : public TEditController<TDataConvertController, QLineEdit, TTestSchemaChoiceUIPackage> {
    QM_CLASS(TTestSchemaChoiceController)
public:
    TTestSchemaChoiceOptions& Options() {
        return *TRttiUtil::CastTo<TDataConvertModel, TTestSchemaChoiceOptions>(Model);
    }
    // The whole table list passes through one edit as comma text, so a single control can stand
    // for several tables in both directions.
    void SaveSessionOptions() override { Options().Tables.SetCommaText(EditView().Text()); }
    void LoadSessionOptions() override { EditView().SetText(Options().Tables.CommaText()); }
};

class TTestDestController : public TEditController<TDestController, QLineEdit, TTestDestUIPackage> {
    QM_CLASS(TTestDestController)
public:
    TTestTableDestOptions& Options() { return *TRttiUtil::CastTo<TDataConvertModel, TTestTableDestOptions>(Model); }
    void SaveSessionOptions() override { Options().Table = EditView().Text(); }
    void LoadSessionOptions() override { EditView().SetText(Options().Table); }
    // Nothing is read from the source here, so the table name already in the edit survives a
    // source change and only the log shows that the call came.
    void UpdateFromSource(QObject*) override { Events().push_back("dest"); }
    void ViewResult(QObject*) override { Events().push_back("view result"); }
};

// A folder of outputs for N-to-N destinations; it keeps nothing.
class TTestContainOptions : public TDestSetContainOptions {
    QM_CLASS(TTestContainOptions)
public:
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    // Every model compares as equal, whatever its type or content, so these options cannot be the
    // cause of a reported difference.
    bool SameAs(const TDataConvertModel&) override { return true; }
    void ConfigureItem(TDestOptions&, const TReferableItems&) override {}
    std::string GetDestDescription() override { return "Folder: /out"; }
};

class TTestContainController
    : public TEditController<TDestSetContainController, QLineEdit, TTestDestUIPackage> {
    QM_CLASS(TTestContainController)
public:
    // The options must not be null, since their class name goes into the entry. That name lets a
    // test check which kind of source reached the container, not just that a call was made.
    void UpdateFromSource(TSourceOptions* options) override {
        Events().push_back(std::string("container from ") + options->ClassName());
    }
};

// Records its calls; a failure can be planted into its loading or saving.
class TTestFieldMapController : public TFieldMapController {
    QM_CLASS(TTestFieldMapController)
public:
    // The call is logged before the planted failure is thrown, so a failed save still appears in
    // the order of events. LoadSessionOptions follows the same pattern with its own text.
    void SaveSessionOptions() override {
        Events().push_back("save field map");
        if (!FailSave().empty()) throw Exception(FailSave());
    }
    void LoadSessionOptions() override {
        Events().push_back("load field map");
        if (!FailLoad().empty()) throw Exception(FailLoad());
    }
    void FillRows() override {}
    void FillTargetChoices() override {}
    void SourceSetChanged() override { Events().push_back("field map"); }
    void DestSetChanged() override { Events().push_back("field map dest"); }

    // An empty text means no failure. After FailLoad() = "bad", every load throws an Exception
    // with "bad" until the text is cleared; it is not used up by the first throw. Being static, it
    // can be set before the wizard has created its controller.
    static std::string& FailLoad() {
        static std::string text;
        return text;
    }
    static std::string& FailSave() {
        static std::string text;
        return text;
    }
};

// TTestUiFactory gives this out only for 1-to-1 conversions. Each trigger logs its own text, so a
// test can tell a source change, a destination change and the end of a run apart.
class TTestItemMapController : public TItemMapController {
    QM_CLASS(TTestItemMapController)
public:
    void SourceSetChanged() override { Events().push_back("item map"); }
    void DestSetChanged(QObject*) override { Events().push_back("item map dest"); }
    void AfterRun() override { Events().push_back("item map after run"); }
};

class TTestPreviewController : public TPreviewController {
    QM_CLASS(TTestPreviewController)
public:
    void SelectColumn(int) override {}
    void SourceSetChanged() override { Events().push_back("preview"); }
    void FieldMapChanged(QObject*) override { Events().push_back("preview field map"); }
};

// The session tests' factory with the window's part names, a table
// destination "Tbl" and a saved kind for "TxtToTbl".
class TTestUiSessionFactory : public TTestSessionFactory {
    QM_CLASS(TTestUiSessionFactory)
public:
    void RegisterSessionFileSettings() override {
        // The base fills its settings first, so the assignment below adds to them, and would
        // replace an entry the base had made under the same key.
        TTestSessionFactory::RegisterSessionFileSettings();
        FileSettings["TxtToTbl"] = {"FileSessionList", "Load File(*.ldr)|*.ldr", "ldr", "Load"};
    }
    void RegisterPartClasses() override {
        TTestSessionFactory::RegisterPartClasses();
        // Registration has two halves: these lines map a kind and a role to a class name, and the
        // QM_REGISTER_CLASS lines further down tie names to C++ types. A new part class needs a
        // line in both, with matching names.
        RegisterSourceClass("Txt", "SourceOptions", "CountingTxtSourceOptions");
        RegisterSourceClass("Txt", "SourceUIPackage", "TestFileSourceUIPackage");
        RegisterSourceClass("Txt", "SourceController", "TestFileSourceController");
        RegisterSourceClass("Txt", "SourceSetChoiceUIPackage", "TestFolderChoiceUIPackage");
        RegisterSourceClass("Txt", "SourceSetChoiceController", "TestFolderChoiceController");
        RegisterSourceClass("Table", "SourceSetChoiceUIPackage", "TestSchemaChoiceUIPackage");
        RegisterSourceClass("Table", "SourceSetChoiceController", "TestSchemaChoiceController");
        RegisterDestClass("Tbl", "DestOptions", "TestTableDestOptions");
        RegisterDestClass("Tbl", "DestUIPackage", "TestDestUIPackage");
        RegisterDestClass("Tbl", "DestController", "TestDestController");
        RegisterDestClass("Tbl", "DestSetContainOptions", "TestContainOptions");
        RegisterDestClass("Tbl", "DestSetContainUIPackage", "TestDestUIPackage");
        RegisterDestClass("Tbl", "DestSetContainController", "TestContainController");
        QM_REGISTER_CLASS(UCountingTxtSourceOptions, TCountingTxtSourceOptions);
        QM_REGISTER_CLASS(UTestFileSourceUIPackage, TTestFileSourceUIPackage);
        QM_REGISTER_CLASS(UTestFileSourceController, TTestFileSourceController);
        QM_REGISTER_CLASS(UTestFolderChoiceUIPackage, TTestFolderChoiceUIPackage);
        QM_REGISTER_CLASS(UTestFolderChoiceController, TTestFolderChoiceController);
        QM_REGISTER_CLASS(UTestSchemaChoiceUIPackage, TTestSchemaChoiceUIPackage);
        QM_REGISTER_CLASS(UTestSchemaChoiceController, TTestSchemaChoiceController);
        QM_REGISTER_CLASS(UTestDestUIPackage, TTestDestUIPackage);
        QM_REGISTER_CLASS(UTestDestController, TTestDestController);
        QM_REGISTER_CLASS(UTestContainOptions, TTestContainOptions);
        QM_REGISTER_CLASS(UTestContainController, TTestContainController);
    }
};

// Test pages for the source and destination kinds; the base's summary and convert pages.
class TTestUiFactory : public TConvertSessionUIFactory {
    QM_CLASS(TTestUiFactory)
public:
    using TConvertSessionUIFactory::TConvertSessionUIFactory;

    // The page name decides first, and for "SourceSet" the item type decides too: "TxtSet" gets a
    // folder edit and "TableSet" a plain edit for table names. Any other combination falls through
    // to the base factory. The control names must match those given to the test packages, or
    // binding raises.
    std::unique_ptr<TWizardDlg> NewDlg(const std::string& itemType, const std::string& pageName) override {
        using TControls = std::vector<std::pair<std::string, std::string>>;
        if (pageName == "Source" || pageName == "SourceFirst")
            return std::make_unique<TTestPage>("TestSourceDlg", TControls{{"file", "edtDataFile"}});
        if (pageName == "SourceSet" && itemType == "TxtSet")
            return std::make_unique<TTestPage>("TestFolderDlg", TControls{{"folder", "edtDataFolder"}});
        if (pageName == "SourceSet" && itemType == "TableSet")
            return std::make_unique<TTestPage>("TestSchemaDlg", TControls{{"edit", "edtTables"}});
        if (pageName == "Dest") return NewDestPage();
        return TConvertSessionUIFactory::NewDlg(itemType, pageName);
    }
    // Throwing makes a test that strays into a column or LOB part stop with a clear message, where
    // a null controller would fail later and further away.
    std::unique_ptr<TDataConvertController> NewItemMapSourceColumnController(const std::string&) override {
        throw Exception("no item map here");
    }
    std::unique_ptr<TDataConvertController> NewItemMapDestColumnController(const std::string&) override {
        throw Exception("no item map here");
    }
    std::unique_ptr<TDataConvertController> NewItemMapFiledsConfigColumnController(const std::string&) override {
        throw Exception("no item map here");
    }
    // Unlike the item map and preview below, the recording controller is used here for every
    // conversion type, so planted failures work for set conversions as well.
    std::unique_ptr<TFieldMapController> NewFieldMapController(const TConvertTypeOptions&) override {
        return std::make_unique<TTestFieldMapController>();
    }
    std::unique_ptr<TItemMapController> NewItemMapController(const TConvertTypeOptions& options) override {
        if (options.Is1To1()) return std::make_unique<TTestItemMapController>();
        return TConvertSessionUIFactory::NewItemMapController(options);
    }
    std::unique_ptr<TPreviewController> NewPreviewController(const TConvertTypeOptions& options) override {
        if (options.Is1To1()) return std::make_unique<TTestPreviewController>();
        return TConvertSessionUIFactory::NewPreviewController(options);
    }
    std::unique_ptr<TUIPackage> NewLobUnloadDetailUIPackage() override { throw Exception("no LOB part here"); }
    std::unique_ptr<TDataConvertController> NewLobUnloadDetailController() override {
        throw Exception("no LOB part here");
    }
};

// Records the session files it is asked to make batch files for.
class TRecordingBatchFileCreator : public TBatchFileCreator {
    QM_CLASS(TRecordingBatchFileCreator)
public:
    class TDialog : public TBatchFileCreateDlg {
    public:
        // The options are made here so that the caller can fill in SessionFile before Execute. The
        // dialog refers to its creator without owning it, so the creator must outlive every dialog
        // it hands out.
        explicit TDialog(TRecordingBatchFileCreator& creator) : creator_(creator) {
            BatchOptions = std::make_unique<TBatchOptions>();
        }
        // Returns true at once, as an accepted dialog would, and records the session file as it
        // stands at this moment. Each dialog is new, but all of them append to the creator's one
        // list.
        bool Execute() override {
            creator_.SessionFiles.push_back(BatchOptions->SessionFile);
            return true;
        }

    private:
        TRecordingBatchFileCreator& creator_;
    };
    std::unique_ptr<TBatchFileCreateDlg> CreateDialog() override { return std::make_unique<TDialog>(*this); }
    std::vector<std::string> SessionFiles;
};

// The application of the window's tests: the test factories, no database.
class TTestUiApp : public TConvertApp {
    QM_CLASS(TTestUiApp)
public:
    TTestUiApp() : TConvertApp("/opt/q/quillmoor", {}) {}
    void RunGUI() override {}
    void CreateDBObjects() override {}
    void FreeDBObjects() override {}
    // The fixture dereferences SessionObjectFactory right after creating the application, to build
    // the UI factory, so it must be set by then.
    void CreateSessionObjectFactory() override {
        SessionObjectFactory = TConvertSessionObjectFactory::Create<TTestUiSessionFactory>();
    }
    TDBLogonOption* GetSourceLogonOption() override { return nullptr; }
    TDBLogonOption* GetTargetLogonOption() override { return nullptr; }
    // Both logon options are ignored. The fixture's BatchFiles() casts the application's creator
    // to this type without a check, so returning another class here would break that cast.
    std::unique_ptr<TBatchFileCreator> NewBatchFileCreator(TDBLogonOption*, TDBLogonOption*) override {
        return std::make_unique<TRecordingBatchFileCreator>();
    }
};

}  // namespace qm::test

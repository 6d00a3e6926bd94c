/*
 * Answers dialogs from two queues, one of button results and one of texts, and logs each request
 * before looking for its answer. The fixture swaps this service in for a test and puts the earlier
 * one back afterwards. Pictures are written only when QM_UI_SNAPSHOT_DIR is set and not empty,
 * either when a form hides, at the end of the test or on request. The remaining helpers turn the
 * Qt event loop so a test can wait for a worker thread, or let that worker act on the GUI thread.
 */
#include "QmUiTest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdlib>

namespace qm::test {

std::vector<std::string> TRecordingDialogs::Texts() const {
    std::vector<std::string> texts;
    for (const TCall& call : calls_)
        if (call.Kind == TKind::Message) texts.push_back(call.Text);
    return texts;
}

TModalResult TRecordingDialogs::MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) {
    calls_.push_back({TKind::Message, text, type, buttons, {}});
    // A queued result is used even for a plain OK box, so an extra notice takes the answer meant
    // for the question after it.
    if (!results_.empty()) {
        const TModalResult result = results_.front();
        results_.pop_front();
        return result;
    }
    // Only a box with OK as its sole button passes unscripted. Yes with No fails the test and
    // returns No; a set that includes Cancel returns Cancel.
    if (buttons == mbOK) return TModalResult::OK;
    ADD_FAILURE() << "A question without a scripted answer: " << text;
    return buttons & mbCancel ? TModalResult::Cancel : TModalResult::No;
}

std::optional<std::string> TRecordingDialogs::NextText(TCall call) {
    // Copied first, because the call is moved into the log before the failure message needs its
    // text.
    const std::string text = call.Text;
    calls_.push_back(std::move(call));
    if (texts_.empty()) {
        ADD_FAILURE() << "A dialog without a scripted answer: " << text;
        return std::nullopt;
    }
    // A scripted nullopt comes out here as a cancelled dialog without failing the test, unlike an
    // empty queue.
    std::optional<std::string> answer = texts_.front();
    texts_.pop_front();
    return answer;
}

std::optional<std::string> TRecordingDialogs::InputQuery(const std::string&, const std::string& prompt,
                                                         const std::string&) {
    return NextText({TKind::Input, prompt, {}, 0, {}});
}

std::optional<std::string> TRecordingDialogs::OpenFileName(const TFileDialogOptions& options) {
    return NextText({TKind::OpenFile, options.Title, {}, 0, options});
}

std::optional<std::string> TRecordingDialogs::SaveFileName(const TFileDialogOptions& options) {
    return NextText({TKind::SaveFile, options.Title, {}, 0, options});
}

std::optional<std::string> TRecordingDialogs::SelectDirectory(const std::string& title, const std::string&) {
    return NextText({TKind::Directory, title, {}, 0, {}});
}

bool TRecordingDialogs::OpenDocument(const std::string& fileName) {
    calls_.push_back({TKind::OpenDocument, fileName, {}, 0, {}});
    return true;
}

std::optional<std::string> TRecordingDialogs::SelectFont(const std::string& font) {
    return NextText({TKind::Font, font, {}, 0, {}});
}

void TUiTest::SetUp() {
    auto dialogs = std::make_unique<TRecordingDialogs>();
    // The raw pointer is taken before the move, which empties the unique_ptr. The dialog service
    // then owns the object.
    Dialogs = dialogs.get();
    previous_ = SetDialogService(std::move(dialogs));
}

void TUiTest::TearDown() {
    // Forms must be grabbed while they are alive, and are destroyed while the recorder is still
    // installed, so a dialog raised by a destructor is recorded too. Restoring the earlier service
    // comes last and ends the recorder's life.
    GrabAll();
    owned_.clear();
    SetDialogService(std::move(previous_));
    Dialogs = nullptr;
}

namespace {

// "<QM_UI_SNAPSHOT_DIR>/<name>.png", the folder made; empty when the variable is not set.
QString SnapshotPath(const std::string& name) {
    const char* dir = std::getenv("QM_UI_SNAPSHOT_DIR");
    if (!dir || !*dir) return {};
    QDir().mkpath(QString::fromLocal8Bit(dir));
    return QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png";
}

std::string SnapshotName(const QWidget* form, const std::string& variant) {
    std::string name = form->objectName().toStdString();
    return variant.empty() ? name : name + "_" + variant;
}

// Grabs a form each time it hides: a wizard's page that goes with its wizard
// before the test ends is kept as it was last seen.
class TGrabOnHide : public QObject {
public:
    // As a child of the form, the filter is deleted with it, and parent() identifies the form to
    // watch.
    TGrabOnHide(QWidget* form, QString path) : QObject(form), path_(std::move(path)) {
        form->installEventFilter(this);
    }
    // Each hide overwrites the same file, so the last one counts. Returning false lets the form
    // handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && watched == parent())
            static_cast<QWidget*>(watched)->grab().save(path_);
        return false;
    }

private:
    QString path_;
};

}  // namespace

void TUiTest::Snapshot(QWidget* form, const std::string& variant) {
    TGrab grab{form, variant, nullptr};
    if (const QString path = form ? SnapshotPath(SnapshotName(form, variant)) : QString(); !path.isEmpty())
        grab.OnHide = new TGrabOnHide(form, path);
    grabs_.push_back(grab);
}

void TUiTest::GrabAll() {
    const char* dir = std::getenv("QM_UI_SNAPSHOT_DIR");
    if (!dir || !*dir) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    for (const TGrab& grab : grabs_) {
        // The pointer clears itself when a form is destroyed early; its picture then comes from
        // its last hide.
        if (!grab.Form) continue;
        QWidget* form = grab.Form;
        // The picture is taken now: a form torn down after the test must not draw over it.
        delete grab.OnHide.data();
        // A window that was never shown has not polished and laid itself out yet.
        const bool hidden = form->isWindow() && !form->isVisible();
        if (hidden) {
            form->show();
            ProcessEvents();
        }
        const QString path = SnapshotPath(SnapshotName(form, grab.Variant));
        EXPECT_TRUE(form->grab().save(path)) << "could not write " << path.toStdString();
        if (hidden) form->hide();
    }
    grabs_.clear();
}

void TUiTest::GrabNow(QWidget* form, const std::string& name) {
    const char* dir = std::getenv("QM_UI_SNAPSHOT_DIR");
    if (!dir || !*dir) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    const bool hidden = form->isWindow() && !form->isVisible();
    if (hidden) form->show();
    // Runs for visible forms too, so pending layout and paint work is done before the grab.
    ProcessEvents();
    const QString path = QString::fromLocal8Bit(dir) + "/" + QString::fromStdString(name) + ".png";
    EXPECT_TRUE(form->grab().save(path)) << "could not write " << path.toStdString();
    if (hidden) form->hide();
}

void TUiTest::Later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

void TUiTest::ProcessEvents() { QApplication::processEvents(); }

bool WaitUntil(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        // A wait inside a posted event's handler (Later) does not see the events posted before
        // that handler began until something new is posted: a worker's end posted meanwhile
        // would wait for the whole timeout.
        QCoreApplication::sendPostedEvents();
        if (done() || clock.elapsed() > ms) loop.quit();
    });
    look.start();
    loop.exec();
    // The condition is asked once more after the loop, so work that finishes just at the deadline
    // still counts as done.
    return done();
}

void OnGui(const std::function<void()>& f) {
    // The blocking connection deadlocks if this is called on the GUI thread itself.
    QMetaObject::invokeMethod(qApp, f, Qt::BlockingQueuedConnection);
}

std::string RaisedText(const std::function<void()>& call) {
    try {
        // Only exceptions derived from std::exception become text; others pass through to the
        // caller.
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

}  // namespace qm::test

// The main of every UI test binary: GoogleTest under one QApplication on the
// offscreen platform, inside a home of the test's own, with a font that every
// machine with the project's packages has, so grabs look the same everywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFont>
#include <cstdlib>
#include <string>

#include "tests/main/QmTestHome.h"

namespace {

// The offscreen platform says so whenever a window is raised or resized;
// nothing a test could act on. A widget or timer used off the window's thread
// fails the test that did it.
QtMessageHandler defaultHandler = nullptr;
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
    for (const char* misuse :
         {"threads started with QThread", "from another thread", "in a different thread"})
        if (message.contains(QLatin1String(misuse))) ADD_FAILURE() << message.toStdString();
    defaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    const qm::test::TestHome home;
    // Qt wants a private runtime folder; a test gets its own, inside its home.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = home.Folder() + "/runtime";
        if (::mkdir(runtime.c_str(), 0700) == 0) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    defaultHandler = qInstallMessageHandler(QuietHandler);
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    return RUN_ALL_TESTS();
}

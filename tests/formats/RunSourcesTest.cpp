#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "../foundation/TempDir.h"
#include "formats/UJsonReader.h"
#include "formats/UXmlReader.h"
#include "foundation/UFileReader.h"
#include "foundation/URunHolder.h"

using namespace qm;

namespace {

// One kind of opened source: opens the file through the holder (or alone) and tells what it
// found, so that a rewritten file shows whether it was opened again.
struct TSourceKind {
    const char* Name;
    const char* First;   // the file's first content, and what an opening of it finds
    const char* FirstFound;
    const char* Second;  // what a rewrite puts there, and what an opening of that finds
    const char* SecondFound;
    std::function<std::string(const std::string& file, TRunHolder* holder)> Open;
};

const TSourceKind kKinds[] = {
    {"xml document", "<aaa/>", "aaa", "<bbbb/>", "bbbb",
     [](const std::string& file, TRunHolder* holder) {
         return TXmlReader::OpenDocument(file, holder)->FirstRootElement()->GetNameText();
     }},
    {"json reader", R"({"v":"aaa"})", "aaa", R"({"v":"bbbb"})", "bbbb",
     [](const std::string& file, TRunHolder* holder) {
         const auto reader = TJsonReader::OpenObjectReader(file, holder);
         return TjsnJSONValue::AsText(TjsnJSONValue::GetItem(reader->FirstValue(), "v"));
     }},
    {"line count", "a\n", "1", "a\nb\nc\n", "3",
     [](const std::string& file, TRunHolder* holder) {
         return std::to_string(TFileReader::CountLines(file, holder));
     }},
};

}  // namespace

// A run opens each source once, whatever the file's time stamps say, and hands the one opening
// to every reader; the next run, and a reader without a holder, open the file as it is now.
TEST(RunSources, OpenedOnceForARunAndAfreshForTheNext) {
    for (const TSourceKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        TTempDir dir;
        const std::string file = dir.Write("source", kind.First);
        {
            TRunHolder run;
            EXPECT_EQ(kind.Open(file, &run), kind.FirstFound);
            dir.Write("source", kind.Second);
            // Within the run, even under another spelling of the name.
            EXPECT_EQ(kind.Open(file, &run), kind.FirstFound);
            EXPECT_EQ(kind.Open(dir.Path("./source"), &run), kind.FirstFound);
            EXPECT_EQ(run.Count(), 1u);
            // Alone: the file as it is.
            EXPECT_EQ(kind.Open(file, nullptr), kind.SecondFound);
            // Dropped: opened again.
            run.Drop(file);
            EXPECT_EQ(kind.Open(file, &run), kind.SecondFound);
        }
        TRunHolder next;
        dir.Write("source", kind.First);
        EXPECT_EQ(kind.Open(file, &next), kind.FirstFound);
    }
}

// A file that cannot be opened raises its error and leaves nothing held: once mended, it opens.
TEST(RunSources, AFailedOpenKeepsNothing) {
    TTempDir dir;
    TRunHolder run;
    // A declaration of the internal subset without its ">" is the parser's error.
    const std::string xml = dir.Write("a.xml", "<!DOCTYPE r [<!ELEMENT r (x)");
    EXPECT_THROW(TXmlReader::OpenDocument(xml, &run), std::exception);
    const std::string json = dir.Write("a.json", R"({"a": [1,, 2]})");
    EXPECT_THROW(TJsonReader::OpenObjectReader(json, &run), std::exception);
    EXPECT_THROW(TXmlReader::OpenDocument(dir.Path("missing.xml"), &run), std::exception);
    EXPECT_EQ(run.Count(), 0u);
    dir.Write("a.xml", "<aaa/>");
    const auto document = TXmlReader::OpenDocument(xml, &run);
    ASSERT_NE(document->FirstRootElement(), nullptr);
    EXPECT_EQ(document->FirstRootElement()->GetNameText(), "aaa");
    EXPECT_EQ(run.Count(), 1u);
}

// Readers given no holder use the current one: the innermost that lives, whatever order the
// holders end in.
TEST(RunSources, TheCurrentHolderIsTheInnermostThatLives) {
    EXPECT_EQ(TRunHolder::Current(), nullptr);
    {
        auto outer = std::make_unique<TRunHolder>();
        EXPECT_EQ(TRunHolder::Current(), outer.get());
        EXPECT_EQ(TRunHolder::UnlessCurrent(), nullptr);
        TRunHolder page(TRunHolder::TCurrent::No);
        EXPECT_EQ(TRunHolder::Current(), outer.get());
        auto inner = std::make_unique<TRunHolder>();
        EXPECT_EQ(TRunHolder::Current(), inner.get());
        outer.reset();
        EXPECT_EQ(TRunHolder::Current(), inner.get());
        inner.reset();
        EXPECT_EQ(TRunHolder::Current(), nullptr);
    }
    const auto own = TRunHolder::UnlessCurrent();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(TRunHolder::Current(), own.get());
}

// A holder that outlives its read (a page's, handed to the run the page starts) keeps what it
// opened of a file only while the file is as its noted stamp says; a stamp noted within a time
// stamp's tick of a change tells nothing, so what was read then goes too.
TEST(RunSources, AHandedHolderKeepsOnlyWhatIsStillTheFile) {
    const auto age = [](const std::string& file, int seconds) {
        std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() -
                                                   std::chrono::seconds(seconds));
    };
    const struct {
        const char* What;
        bool Note;                                   // the reader noted the stamp before opening
        bool AgedBeforeNote;                         // the file had settled when noted
        std::function<void(TTempDir&, const std::string&)> Then;  // what happens to the file after
        bool Kept;
    } cases[] = {
        {"unchanged", true, true, [](TTempDir&, const std::string&) {}, true},
        {"rewritten", true, true,
         [&](TTempDir& dir, const std::string& file) {
             dir.Write("source", "<bbbb/>");
             age(file, 30);
         },
         false},
        {"touched, same bytes", true, true, [&](TTempDir&, const std::string& file) { age(file, 30); }, false},
        {"removed", true, true, [](TTempDir&, const std::string& file) { std::filesystem::remove(file); }, false},
        {"noted within a tick of its change", true, false, [](TTempDir&, const std::string&) {}, false},
        {"never noted", false, true, [](TTempDir&, const std::string&) {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TTempDir dir;
        const std::string file = dir.Write("source", "<aaa/>");
        if (c.AgedBeforeNote) age(file, 60);
        TRunHolder page(TRunHolder::TCurrent::No);
        if (c.Note) page.NoteStamp(file);
        EXPECT_EQ(page.NotedStamp(file).empty(), !c.Note || !c.AgedBeforeNote);
        TXmlReader::OpenDocument(file, &page);
        TFileReader::CountLines(file, &page);
        c.Then(dir, file);
        page.DropChanged();
        EXPECT_EQ(page.Count(), c.Kept ? 2u : 0u);
        if (!c.Kept) {
            EXPECT_EQ(page.NotedStamp(file), "");
        }
    }
}

// A file is one entry however its name is spelt: relative, absolute, with "." and ".." parts or
// doubled separators; a different file is another entry.
TEST(RunSources, OneFileIsOneEntryUnderEveryNameOfIt) {
    TTempDir dir;
    const std::string file = dir.Write("source", "x");
    const std::string base = std::filesystem::path(file).parent_path().string();
    std::filesystem::create_directory(base + "/sub");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(base);
    TRunHolder run(TRunHolder::TCurrent::No);
    run.Keep<int>(file, std::make_shared<int>(7));
    for (const std::string& name : {file, std::string("source"), std::string("./source"), std::string("sub/../source"),
                                   base + "/./source", base + "//source", base + "/sub/../source"}) {
        SCOPED_TRACE(name);
        const auto held = run.Find<int>(name);
        EXPECT_TRUE(held && *held == 7);
    }
    EXPECT_EQ(run.Find<int>(base + "/sub/source"), nullptr);
    EXPECT_EQ(run.Find<int>(base + "/source/"), nullptr);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(run.Count(), 1u);
}

/*
 * Checks when cell formats, and the fonts and fills they point at, are dropped from a style sheet.
 * Using a format through the XFEditor also counts its parts; Compact, and Purge now and then,
 * collect what is not in use. Cell formats keep their positions, while fonts close up and are
 * renumbered. Font runs count fonts directly, and releasing a run list can delete a font at once.
 */
#include <gtest/gtest.h>

#include "excel/model/XssXFEditor.h"
#include "foundation/Exception.h"

using namespace qm;

namespace {

// Appends n cell formats that use the default parts.
void AddXFs(TXssDataStyleSheet& ss, int n) {
    for (int i = 0; i < n; ++i) ss.SetXFDefaults(*ss.XFs.Add());
}

// One character per position, so an empty slot shows up where it stands.
std::string Slots(const TXssXFs& xfs) {
    std::string s;
    for (int32_t i = 0; i < xfs.Count(); ++i) s += xfs.GetItems(i) ? 'x' : '.';
    return s;
}

}  // namespace

TEST(XFEditor, UseCountsFollowTheFormats) {
    TXssDataStyleSheet ss;
    TXssXFEditor& ed = *ss.XFEditor;
    ed.UseDefaultXF();
    ed.UseDefaultXF();
    // Two uses less one release leave 1 on the format and on its four parts alike.
    ed.ReleaseXF(ss.XFs.GetDefaultXF());
    for (const TXLSStyleObject* o : std::initializer_list<const TXLSStyleObject*>{
             ss.XFs.GetItems(0), ss.NumFmts.GetItems(0), ss.Fonts.GetItems(0), ss.Fills.GetItems(0),
             ss.Borders.GetItems(0)}) {
        EXPECT_EQ(o->UsageCount, 1);
    }
    EXPECT_THROW(ed.UseXF(5), EListError);
    EXPECT_EQ(ss.XFs.GetItems(0)->UsageCount, 1);
}

TEST(XFEditor, CollectionKeepsPositions) {
    // The used string starts at position 1 and slots at 0, where the default format stays without
    // uses. A hole keeps its slot so that later formats keep their Index. An empty last slot stops
    // the trim: position 8 is emptied, but the list stays 10 long.
    struct Case {
        const char* name;
        int formats;             // cell formats beyond the default one
        const char* used;        // per position from 1: 'u' used, '-' unused, '.' empty slot
        const char* slots;       // the list afterwards
    } cases[] = {
        {"nothing to collect", 0, "", "x"},
        {"a hole in the middle", 9, "uuuu-uuuu", "xxxxx.xxxx"},
        {"trailing unused are deleted", 9, "uuuuuuu--", "xxxxxxxx"},
        {"an empty last slot stops the trim", 9, "uuuuuuu-.", "xxxxxxxx.."},
    };
    for (const Case& c : cases) {
        TXssDataStyleSheet ss;
        AddXFs(ss, c.formats);
        for (int i = 0; c.used[i]; ++i) {
            TXssXF* xf = ss.XFs.GetItems(i + 1);
            if (c.used[i] == 'u') ss.XFEditor->UseXFObject(xf);
            if (c.used[i] == '.') ss.XFs.ReleaseSlot(xf);
        }
        TXssXF* after = c.formats >= 6 ? ss.XFs.GetItems(6) : nullptr;
        ss.Compact();
        EXPECT_EQ(Slots(ss.XFs), c.slots) << c.name;
        if (after) {
            EXPECT_EQ(after->Index, 6) << c.name;
        }
    }
}

TEST(XFEditor, CollectsPartsNothingUses) {
    TXssDataStyleSheet ss;
    // Fresh: every item is a default item.
    ss.Compact();
    EXPECT_EQ(ss.Fonts.Count(), 1);
    EXPECT_EQ(ss.Fills.Count(), 2);

    // Two unused fonts at the end: the walk stops before the last one.
    TXssFont* f1 = ss.Fonts.Add();
    TXssFont* f2 = ss.Fonts.Add();
    f1->SetName("One");
    f2->SetName("Two");
    ss.Compact();
    // The first font went and the second moved from index 2 to 1: unlike formats, fonts leave no
    // hole.
    ASSERT_EQ(ss.Fonts.Count(), 2);
    EXPECT_EQ(ss.Fonts.GetItems(1), f2);
    EXPECT_EQ(f2->Index, 1);

    // A font only a cell-style format points at takes no uses, yet stays.
    TXssFont* styleFont = ss.Fonts.Add();
    styleFont->SetName("Heading");
    // The walk passes over the last font, so with this one behind it, Heading can survive just
    // through the style format.
    ss.Fonts.Add()->SetName("Last");
    ss.StyleXFs.GetDefaultXF()->SetFont(styleFont);
    ss.Compact();
    EXPECT_EQ(ss.Fonts.Find(*styleFont), styleFont);

    // A used font stays; Purge collects only on every 25th call.
    TXssXF* xf = ss.XFs.Add();
    ss.SetXFDefaults(*xf);
    TXssFont* used = ss.Fonts.Add();
    used->SetName("Used");
    ss.Fonts.Add()->SetName("Tail");
    xf->SetFont(used);
    ss.XFEditor->UseXFObject(xf);
    const int32_t count = ss.Fonts.Count();
    ss.XFEditor->PurgeCounter = 0;
    // The font "Last" is unused and no longer at the end, so an unchanged count shows that 24
    // calls collected nothing.
    for (int i = 0; i < 24; ++i) ss.XFEditor->Purge();
    EXPECT_EQ(ss.XFEditor->PurgeCounter, 24);
    EXPECT_EQ(ss.Fonts.Count(), count);
    ss.XFEditor->Purge();
    EXPECT_EQ(ss.XFEditor->PurgeCounter, 0);
    EXPECT_EQ(ss.Fonts.Find(*used), used);

    // Once the format goes, its font can go too.
    ss.XFEditor->ReleaseXF(xf);
    ss.Compact();
    EXPECT_EQ(ss.XFs.Count(), 1);
    // The font object is gone, so a fresh one with the same name is needed to search by value.
    TXssFont probe;
    probe.SetName("Used");
    EXPECT_EQ(ss.Fonts.Find(probe), nullptr);
}

TEST(XFEditor, KeepAllStylesProtectsPartsNotFormats) {
    TXssDataStyleSheet ss;
    for (const char* name : {"A", "B", "C"}) ss.Fonts.Add()->SetName(name);
    ss.Fills.Add();
    ss.Fills.Add();
    AddXFs(ss, 2);
    ss.XFEditor->KeepAllStyles();
    ss.Compact();
    // The unused fonts and fills stay, but the two unused formats go.
    EXPECT_EQ(ss.Fonts.Count(), 4);
    EXPECT_EQ(ss.Fills.Count(), 4);
    EXPECT_EQ(ss.XFs.Count(), 1);
}

TEST(XFEditor, FontsOfRuns) {
    TXssDataStyleSheet ss;
    TXssFont* bold = ss.Fonts.Add();
    bold->SetName("Calibri");
    bold->SetSize(11);
    bold->SetStyle({xfsBold});
    ss.Fonts.Add()->SetName("Last");

    TXssFont probe;
    probe.Assign(*bold);
    probe.SetName("CALIBRI");
    // The match is by value and ignores the case of the name; the table's own font is returned
    // with its use counted.
    EXPECT_EQ(ss.XFEditor->UseFont(probe), bold);
    EXPECT_EQ(bold->UsageCount, 1);
    probe.SetSize(12);
    try {
        ss.XFEditor->UseFont(probe);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Can not find font");
    }

    TXssFontRuns runs = {{0, bold}, {3, nullptr}, {5, ss.Fonts.GetDefaultFont()}};
    ss.XFEditor->UseFontRuns(runs);
    EXPECT_EQ(bold->UsageCount, 2);
    ss.XFEditor->ReleaseFontRuns(runs);
    EXPECT_EQ(bold->UsageCount, 1);
    EXPECT_EQ(ss.Fonts.Count(), 3);
    // The length 1 covers just the bold run. Its last use goes and the font is deleted, so bold
    // and runs[0] must not be followed afterwards.
    ss.XFEditor->ReleaseFontRunList(runs.data(), 1);
    EXPECT_EQ(ss.Fonts.Count(), 2);  // deleted at once
    EXPECT_EQ(ss.Fonts.GetItems(1)->GetName(), "Last");
    EXPECT_EQ(ss.Fonts.GetDefaultFont()->UsageCount, 0);  // a default font stays

    // A run font that a format still points at is kept.
    TXssFont* shared = ss.Fonts.GetItems(1);
    // The release below takes back the run's use; this pointer from the default format is what
    // keeps the font.
    ss.XFs.GetDefaultXF()->SetFont(shared);
    TXssFontRun run{0, shared};
    ss.XFEditor->UseFontRuns(&run, 1);
    ss.XFEditor->ReleaseFontRunList(&run, 1);
    EXPECT_EQ(ss.Fonts.Count(), 2);
}

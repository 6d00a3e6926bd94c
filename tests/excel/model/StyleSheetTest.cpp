/*
 * Checks the workbook style tables: what a new TXssDataStyleSheet holds, how its lists number and
 * look up their items, and when two items count as equal. Cell formats point at fonts, fills and
 * number formats in the sheet's own lists, so several checks compare pointers and not contents.
 * Hashes are worked out on request: CalcHash has to run before Hash is read, and items that are
 * equal are expected to agree on it. Within a test later steps build on the state left by earlier
 * ones, so moving a line can change what follows.
 */
#include <gtest/gtest.h>

#include "excel/model/XLSMask.h"
#include "excel/model/XssDataStyleSheet.h"
#include "excel/model/XssXFEditor.h"
#include "foundation/Exception.h"

using namespace qm;

TEST(StyleSheet, FreshSheetHoldsTheDefaults) {
    TXssDataStyleSheet ss;
    EXPECT_EQ(ss.NumFmts.Count(), 50);
    EXPECT_EQ(ss.NumFmts.GetItems(14)->GetFormatString(), "m/d/yy");
    EXPECT_EQ(ss.NumFmts.GetItems(48)->GetFormatString(), "# #0.0E+0");
    // Counts are asserted, not just expected, where the lines below read items by index.
    ASSERT_EQ(ss.Fonts.Count(), 1);
    const TXssFont* font = ss.Fonts.GetDefaultFont();
    EXPECT_EQ(font->GetName(), "Calibri");
    EXPECT_EQ(font->GetSize(), 11);
    EXPECT_EQ(font->GetColor().ColorType, xcctTheme);
    EXPECT_EQ(font->GetColor().Index, 1);
    EXPECT_EQ(font->GetFamily(), 2);
    EXPECT_EQ(font->GetScheme(), 2);
    ASSERT_EQ(ss.Fills.Count(), 2);
    EXPECT_EQ(ss.Fills.GetItems(0)->GetPatternType(), efpNone);
    EXPECT_EQ(ss.Fills.GetItems(1)->GetPatternType(), efpGray125);
    EXPECT_EQ(ss.Borders.Count(), 1);
    EXPECT_EQ(ss.XFs.Count(), 1);
    EXPECT_EQ(ss.StyleXFs.Count(), 1);
    const TXssXF* xf = ss.XFs.GetDefaultXF();
    // The default format must point at the first items of the lists themselves, not at equal
    // copies.
    EXPECT_EQ(xf->GetFont(), font);
    EXPECT_EQ(xf->GetFill(), ss.Fills.GetItems(0));
    EXPECT_EQ(xf->GetNumFmt(), ss.NumFmts.GetItems(0));
    EXPECT_EQ(xf->GetProtection(), 1);
    EXPECT_EQ(xf->GetAlignment().GetVertAlignment(), 2);
    ASSERT_EQ(ss.CellStyles.Count(), 1);
    EXPECT_EQ(ss.CellStyles.GetItems(0)->GetName(), "Normal");
    EXPECT_EQ(ss.DXFs.Count() + ss.TableStyles.Count() + ss.Colors.Count() + ss.IndexedColors.Count(), 0);
    EXPECT_EQ(ss.Fonts.DefaultCount(), 1);
    EXPECT_EQ(ss.NumFmts.DefaultCount(), 50);
    EXPECT_EQ(ss.Fonts.GetHash().BucketCount(), 256);
    // Calibri 11 at 96 dpi.
    EXPECT_EQ(ss.Fonts.MaxDigitWidth, 7);
    // Heights are negative pixels: 11 points at 96 dpi are 11 * 96 / 72 = 14.67, rounded to 15.
    EXPECT_EQ(ss.Fonts.DefaultFontHeight, -15);
    EXPECT_THROW(ss.Fonts.GetItems(1), EListError);
}

TEST(StyleSheet, NumberFormatIds) {
    TXssDataStyleSheet ss;
    // Setting an id past the end grows the list up to it: 50 formats become 165, and the ids
    // between, such as 100, hold empty strings.
    TXssNumberFormat* f = ss.NumFmts.SetFormat("0.000", 164);
    EXPECT_EQ(ss.NumFmts.Count(), 165);
    EXPECT_EQ(f->Index, 164);
    EXPECT_EQ(ss.NumFmts.GetItems(100)->GetFormatString(), "");
    EXPECT_FALSE(f->Overridden);
    EXPECT_TRUE(f->IsCustom());
    // Id 100 already exists as an empty filler, so it is filled in place and the count stays at
    // 165.
    ss.NumFmts.SetFormat("#,##0", 100);
    EXPECT_EQ(ss.NumFmts.Count(), 165);
    EXPECT_FALSE(ss.NumFmts.GetItems(99)->IsCustom());  // empty

    // Overridden and custom are separate: setting id 14 to the text it already had marks it
    // overridden, but it becomes custom only when the text differs from the built-in one.
    TXssNumberFormat* d = ss.NumFmts.SetFormat("m/d/yy", 14);
    EXPECT_TRUE(d->Overridden);
    EXPECT_FALSE(d->IsCustom());
    // The item is changed in place, so d, taken before this call, sees the new text.
    ss.NumFmts.SetFormat("yyyy-mm-dd", 14);
    EXPECT_TRUE(d->IsCustom());
    for (int32_t i = 0; i < 50; ++i) {
        if (i != 14) {
            EXPECT_FALSE(ss.NumFmts.GetItems(i)->IsCustom()) << i;
        }
    }

    // Hash: CRC-32 of the UTF-16LE text, FFFFFFFF for General.
    TXssNumberFormat* abc = ss.NumFmts.AddFormat("abc", false);
    abc->CalcHash();
    EXPECT_EQ(static_cast<std::uint32_t>(abc->Hash), 0x526A854Fu);
    ss.NumFmts.GetItems(0)->CalcHash();
    EXPECT_EQ(static_cast<std::uint32_t>(ss.NumFmts.GetItems(0)->Hash), 0xFFFFFFFFu);

    // A default item keeps its string on Assign.
    ss.NumFmts.GetItems(1)->Assign(*abc);
    EXPECT_EQ(ss.NumFmts.GetItems(1)->GetFormatString(), "0");
    // This item is not a default one, so here Assign does copy the string.
    abc->Assign(*ss.NumFmts.GetItems(2));
    EXPECT_EQ(abc->GetFormatString(), "0.00");

    // The parsed mask is kept until the string changes.
    const TFormatSettings settings;
    TExcelMask& mask = d->GetMask(settings);
    // 43831 is the day number of 1 January 2020; the format is the one set on id 14 above.
    EXPECT_EQ(mask.FormatNumber(43831), "2020-01-01");
    EXPECT_EQ(&d->GetMask(settings), &mask);
    d->SetFormatString("d-mmm");
    EXPECT_EQ(d->GetMask(settings).FormatNumber(43831), "1-Jan");
}

TEST(StyleSheet, FontsCompareMeasureAndDescribe) {
    TXssDataStyleSheet ss;
    TXssFont a, b;
    a.SetName("Arial");
    b.SetName("ARIAL");
    a.SetSize(11);
    b.SetSize(11);
    EXPECT_TRUE(a.Equal(b));
    // Font sizes are compared without a tolerance: a difference of 0.0000001 is enough. Gradient
    // stops, tested further down, do allow one.
    b.SetSize(11.0000001);
    EXPECT_FALSE(a.Equal(b));
    b.SetSize(11);
    a.SetName("\xC3\x89tude");  // É: folded beyond ASCII
    b.SetName("\xC3\xA9TUDE");
    EXPECT_TRUE(a.Equal(b));

    TLogFont lf;
    a.SetName(std::string(40, 'x'));
    a.SetStyle({xfsBold, xfsItalic});
    a.SetUnderline(xulSingle);
    a.FillLogFont(lf);
    // The face name field has room for 32 characters with its terminator, so 40 are cut to 31.
    EXPECT_EQ(lf.FaceName, std::string(31, 'x'));
    // Heights here are in twentieths of a point, 11 * 20 = 220, while GetHandle gives pixels.
    EXPECT_EQ(lf.Height, 220);
    EXPECT_EQ(lf.Weight, 700);
    EXPECT_TRUE(lf.Italic);
    EXPECT_EQ(lf.Underline, 1);
    EXPECT_EQ(a.GetHandle(96).Height, -15);
    a.SetSize(10.5);  // whole points only
    // 10.5 is cut to 10, and 10 * 96 / 72 = 13.33 gives 13; measured unrounded, 10.5 would give
    // 14.
    EXPECT_EQ(a.GetHandle(96).Height, -13);

    // Only font 0 with a size above 0 measures.
    TXssFont* font0 = ss.Fonts.GetDefaultFont();
    font0->SetName("Arial");
    // A marker that no measurement yields: if it survives SetSize(0), nothing was measured. It is
    // set after the name, so a change of name cannot overwrite it.
    ss.Fonts.MaxDigitWidth = -1;
    font0->SetSize(0);
    EXPECT_EQ(ss.Fonts.MaxDigitWidth, -1);
    font0->SetSize(10);
    EXPECT_EQ(ss.Fonts.MaxDigitWidth, 7);
    EXPECT_EQ(ss.Fonts.DefaultFontHeight, -13);
    TXssFont* font1 = ss.Fonts.Add();
    font1->SetName("Calibri");
    font1->SetSize(22);
    // Font 1 is more than twice as large, yet the width still comes from font 0.
    EXPECT_EQ(ss.Fonts.MaxDigitWidth, 7);
    ss.OnGetPixelsPerInch = [](int32_t& h, int32_t& v) { h = v = 192; };
    // The size is unchanged, but setting it again measures anew and picks up the new resolution:
    // 10 * 192 / 72 = 26.67, so the height is -27 and the digit width doubles to 14.
    font0->SetSize(10);
    EXPECT_EQ(ss.Fonts.MaxDigitWidth, 14);
    EXPECT_EQ(ss.Fonts.DefaultFontHeight, -27);

    // The comment font is found again, never added twice, never collected.
    const int32_t before = ss.Fonts.Count();
    TXssFont* comment = ss.Fonts.GetCommentFont(true);
    EXPECT_EQ(ss.Fonts.GetCommentFont(true), comment);
    EXPECT_EQ(ss.Fonts.Count(), before + 1);
    EXPECT_TRUE(comment->DefaultItem);
    EXPECT_TRUE(comment->GetStyle().Contains(xfsBold));

    TXssFont twin;
    twin.Assign(*font1);
    // Puts a second equal font behind font1; Find must return the earlier of the two.
    ss.Fonts.Add()->Assign(*font1);
    EXPECT_EQ(ss.Fonts.Find(twin), font1);

    TXssFont d;
    d.SetName("Calibri");
    d.SetSize(11);
    d.SetStyle({xfsBold});
    d.SetScheme(2);
    // The argument is the indent level, two spaces a step, and lines end in a bare carriage
    // return.
    EXPECT_EQ(d.DebugText(1),
              "  Name   : Calibri\r  Size   : 11\r  Style  :\r    Bold\r  Scheme : Minor\r  Color  :\r"
              "    ARGB: 00000000\r    Tint: 0.00\r    Color type:\r      Auto\r");
}

TEST(StyleSheet, FillsBordersAndColours) {
    TXssFill pattern, gradient;
    gradient.SetIsGradient(true);
    // Asked from both sides, so that the answer cannot depend on which fill is the gradient.
    EXPECT_FALSE(pattern.Equal(gradient));
    EXPECT_FALSE(gradient.Equal(pattern));

    TXssFill g1, g2;
    g1.SetIsGradient(true);
    g2.SetIsGradient(true);
    TXssColor red;
    XssUtils::MakeXssColorIndexed(red, xcRed, DefaultPalette);
    g1.GetGradient()->GetStops().AddStop(red, 0.5);
    // Stop positions match within a small tolerance: 0.0000005 apart is equal, 0.000002 apart is
    // not.
    g2.GetGradient()->GetStops().AddStop(red, 0.5000005);
    EXPECT_TRUE(g1.Equal(g2));
    g2.GetGradient()->GetStops().GetItems(0)->SetPosition(0.500002);
    EXPECT_FALSE(g1.Equal(g2));
    TXssFill copy;
    copy.Assign(g1);
    EXPECT_TRUE(copy.Equal(g1));
    EXPECT_TRUE(copy.GetGradient()->Corner(gfcBottom));
    // Assigning a pattern over a gradient must change the kind back, not just copy the pattern's
    // values.
    copy.Assign(pattern);
    EXPECT_FALSE(copy.IsGradient());
    EXPECT_EQ(g1.DebugText(0), "[Gradient - not shown]\r");

    TXssBorder b1, b2;
    b1.Left.Style = cbsThin;
    EXPECT_FALSE(b1.Equal(b2));
    // Edge 0 is the left edge, so this sets the same field that b1 set by name.
    b2.Edge(0).Style = cbsThin;
    EXPECT_TRUE(b1.Equal(b2));
    b1.CalcHash();
    b2.CalcHash();
    EXPECT_EQ(b1.Hash, b2.Hash);
    b1.SetOptions(TXssBorder::DiagonalUp);
    EXPECT_FALSE(b1.Equal(b2));
    b1.Clear();
    EXPECT_EQ(b1.Left.Style, cbsNone);
    EXPECT_EQ(b1.GetOptions(), 0);

    TXssColorObjs colors;
    TXssColorObj* c = colors.AddColor(red);
    TXssColorObj other;
    other.Color = red;
    EXPECT_TRUE(c->Equal(other));
}

TEST(StyleSheet, EachWorkbookResolvesThroughItsOwnPalette) {
    TXssDataStyleSheet one, two;
    two.Palette[xcRed] = 0x0A0B0C;
    for (TXssDataStyleSheet* ss : {&one, &two}) {
        TXssColor c;
        XssUtils::MakeXssColorIndexed(c, xcRed, ss->Palette);
        ss->Fonts.GetDefaultFont()->SetColor(c);
        TXssFill* fill = ss->Fills.Add();
        // Cleared so that the colours checked below can only have come from ApplyPalette and not
        // from the call that made the colour.
        c.Resolved = 0;
        fill->SetFgColor(c);
        ss->Colors.AddColor(c);
        ss->ApplyPalette();
    }
    EXPECT_EQ(one.Fonts.GetDefaultFont()->GetColor().Resolved, 0x0000FFu);
    EXPECT_EQ(two.Fonts.GetDefaultFont()->GetColor().Resolved, 0x0A0B0Cu);
    // The added fill is number 2, behind the two default fills.
    EXPECT_EQ(one.Fills.GetItems(2)->GetFgColor().Resolved, 0x0000FFu);
    EXPECT_EQ(two.Fills.GetItems(2)->GetFgColor().Resolved, 0x0A0B0Cu);
    EXPECT_EQ(two.Colors.GetItems(0)->Color.Resolved, 0x0A0B0Cu);
    two.Clear();
    // Clear also undoes changes to the palette, not just to the lists.
    EXPECT_EQ(two.Palette, DefaultPalette);
}

TEST(StyleSheet, CellFormatsStylesAndDifferentialFormats) {
    TXssDataStyleSheet ss;
    TXssXF* a = ss.XFs.Add();
    TXssXF* b = ss.XFs.Add();
    ss.SetXFDefaults(*a);
    ss.SetXFDefaults(*b);
    // The apply flags take no part in Equal or in the hash, and Assign does not carry them over,
    // as c shows below.
    a->SetApplyFlags(TXssXF::ApplyFont | TXssXF::ApplyFill);
    EXPECT_TRUE(a->Equal(*b));
    a->CalcHash();
    b->CalcHash();
    EXPECT_EQ(a->Hash, b->Hash);
    b->SetProtection(3);
    // A setter makes the stored hash stale; CalcHash must run again before the hash is used.
    EXPECT_FALSE(b->HashValid);
    EXPECT_FALSE(a->Equal(*b));
    // Back to the default value, so that the font set below is the difference being tested.
    b->SetProtection(1);
    // A format cannot be its own style: the pointer ends up null, which keeps the chain of styles
    // from looping.
    b->SetStyleXF(b);
    EXPECT_EQ(b->GetStyleXF(), nullptr);
    b->SetFont(ss.Fonts.Add());
    EXPECT_FALSE(a->Equal(*b));  // a default font differs from an empty one
    TXssXF c;
    c.Assign(*a);
    EXPECT_EQ(c.GetFont(), a->GetFont());
    EXPECT_EQ(c.GetApplyFlags(), 0);
    EXPECT_TRUE(ss.XFs.GetDefaultXF()->IsDefault());
    EXPECT_FALSE(a->IsDefault());
    EXPECT_NE(a->DebugText(0).find("This XF: 1\rNumberFormat: 0\r  @\rFont: 0\r"), std::string::npos);

    // Style names are looked up without regard to case, so "normal" finds the existing Normal and
    // adds nothing.
    EXPECT_EQ(ss.CellStyles.FindOrAdd("normal"), ss.CellStyles.GetItems(0));
    EXPECT_EQ(ss.CellStyles.Count(), 1);
    TXssCellStyle* good = ss.CellStyles.FindOrAdd("Good");
    EXPECT_EQ(ss.CellStyles.Count(), 2);
    EXPECT_EQ(ss.CellStyles.Find("GOOD"), good);
    TXssCellStyle twin;
    twin.SetName("Good");
    // Equality takes in both the name and the format pointer, so giving one of them a format
    // separates the two.
    EXPECT_TRUE(good->Equal(twin));  // neither has a format
    twin.SetXF(a);
    EXPECT_FALSE(good->Equal(twin));

    TXssDXF* d1 = ss.DXFs.Add();
    TXssDXF* d2 = ss.DXFs.Add();
    d1->CreateFont()->SetName("Arial");
    // Each part of a differential format can be created once; a second CreateFont raises and does
    // not replace the first font.
    try {
        d1->CreateFont();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "DXF->Font is allready set");
    }
    // The first call in the block succeeds, so d1 keeps a number format from here on. That is why
    // d2 must create one too before the two can be equal.
    EXPECT_THROW({ d1->CreateNumFmt(); d1->CreateNumFmt(); }, Exception);
    EXPECT_FALSE(d1->Equal(*d2));
    d2->CreateFont()->SetName("ARIAL");
    d2->CreateNumFmt();
    EXPECT_TRUE(d1->Equal(*d2));
    d2->GetFont()->SetName("Arial");  // the font hash counts the letters as written
    d1->CalcHash();
    d2->CalcHash();
    EXPECT_EQ(d1->Hash, d2->Hash);
    d2->CreateAlignment()->SetRotation(90);
    EXPECT_FALSE(d1->Equal(*d2));

    TXssTableStyle* t1 = ss.TableStyles.Add();
    TXssTableStyle* t2 = ss.TableStyles.Add();
    EXPECT_EQ(t1->Owner, nullptr);
    for (TXssTableStyle* t : {t1, t2}) {
        t->SetName("Stripes");
        TXssTableStyleElement* e = t->GetElements().Add();
        EXPECT_EQ(e->GetType(), 255);
        e->SetType(3);
    }
    // Both elements refer to the same differential format, which leaves the element's size as the
    // later difference.
    t1->GetElements().GetItems(0)->SetDXF(d1);
    t2->GetElements().GetItems(0)->SetDXF(d1);
    EXPECT_TRUE(t1->Equal(*t2));
    t1->CalcHash();
    t2->CalcHash();
    EXPECT_EQ(t1->Hash, t2->Hash);
    t2->GetElements().GetItems(0)->SetSize(2);
    EXPECT_FALSE(t1->Equal(*t2));
    ss.TableStyles.DefaultTableStyle = "Stripes";
    // Empties the lists and puts the defaults back, so the table styles and formats fetched above
    // must not be used after it.
    ss.Clear();
    EXPECT_EQ(ss.TableStyles.Count(), 0);
    EXPECT_EQ(ss.TableStyles.DefaultTableStyle, "");
    EXPECT_EQ(ss.XFs.Count(), 1);
}

TEST(StyleSheet, ListsRenumberAndCountDefaults) {
    TXssFonts fonts;
    EXPECT_EQ(fonts.DefaultCount(), 0);
    for (int i = 0; i < 4; ++i) fonts.Add();
    fonts.GetItems(0)->DefaultItem = true;
    fonts.GetItems(2)->DefaultItem = true;
    // Only the unbroken run of default items at the start counts: items 0 and 2 are marked, but
    // item 1 is not, so the answer is 1.
    EXPECT_EQ(fonts.DefaultCount(), 1);
    TXssFont* third = fonts.GetItems(2);
    fonts.Delete(1);
    // Deleting an earlier item moves the later ones down and renumbers them; the font itself stays
    // where it is in memory, so the pointer still holds.
    EXPECT_EQ(third->Index, 1);
    third->DecUsageCount();
    // The count does not stop at zero: taking one use from an unused font gives -1.
    EXPECT_EQ(third->UsageCount, -1);
    fonts.Clear();
    // A cleared font list is left with one default font, although two marked items stood in it
    // before.
    EXPECT_EQ(fonts.Count(), 1);
    EXPECT_EQ(fonts.DefaultCount(), 1);
}

/*
 * Checks how typed values become XML text and how that text is read back: numbers, dates,
 * booleans, colours, pens, brushes and binary data. Floats and most date forms go straight through
 * the free conversion functions; the rest goes through accessors on the nodes of a document, where
 * a typed write leaves plain text that another accessor or the written document can show. Within a
 * test the steps share one node and one document, so a value or setting made early still holds
 * further down and the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "documents/xml/UXmlDocument.h"
#include "foundation/Exception.h"
#include "foundation/UDateTime.h"

namespace qm {
namespace {

TEST(XmlTyped, FloatTextForm) {
    struct TCase {
        double value;
        int32_t digits;
        bool exponent;
        const char* text;
    };
    const TCase cases[] = {
        {0.5, 6, true, ".5"},         {1234.5, 6, true, "1234.5"},   {0.001, 6, true, "1E-3"},
        {0.001, 6, false, ".001"},    {0, 6, true, "0"},             {-2.25, 6, true, "-2.25"},
        {1e9, 6, true, "1.00000E9"},  {1e9, 6, false, "1000000000"}, {3.14159265358979, 9, true, "3.14159265"},
        {3.14159265358979, 1, true, "3"}, {123456789, 9, true, "123456789"}, {0.05, 6, true, ".05"},
        {-0.0004, 6, true, "-4E-4"},  {999999.5, 6, true, "1000000"},
    };
    for (const TCase& c : cases) EXPECT_EQ(XmlFloatToText(c.value, c.digits, c.exponent), c.text) << c.value;
    // The table above uses 1 and 9, the ends of the accepted range; these values lie just outside
    // it or below zero.
    for (int32_t bad : {0, 10, -1}) {
        try {
            XmlFloatToText(1, bad, true);
            FAIL() << bad;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "significant digits out of range");
        }
    }
}

// Dates and times written with and without milliseconds and the local bias read back by the
// fixed positions.
TEST(XmlTyped, DateAndTimeTextForms) {
    const char* savedTz = std::getenv("TZ");
    // The value is copied because setenv may invalidate the string that getenv returned. After
    // that the pointer serves just to tell an unset variable from an empty one.
    const std::string saved = savedTz ? savedTz : "";
    ::setenv("TZ", "XYZ-2", 1);  // two hours east of Greenwich
    ::tzset();
    // The bias is in minutes and is what must be added to local time to get UTC, so its sign is
    // opposite to the written offset: 13:04 local plus -120 minutes is 11:04 UTC, written as
    // +02:00.
    EXPECT_EQ(XmlLocalTimeBias(), -120);
    const TXmlDateTime value = EncodeDate(2024, 2, 29) + EncodeTime(13, 4, 5, 678);
    EXPECT_EQ(XmlDateToText(value), "2024-02-29");
    EXPECT_EQ(XmlTimeToText(value, 0, false), "13:04:05Z");
    // Fraction digits are cut off, not rounded: 678 ms with two digits gives .67, not .68.
    EXPECT_EQ(XmlTimeToText(value, 2, false), "13:04:05.67Z");
    // Without the bias the clock time is written unshifted and merely marked Z, although the local
    // zone is two hours ahead. Reading without the bias ignores the zone as well, so the two
    // directions agree.
    EXPECT_EQ(XmlDateTimeToText(value, 3, false), "2024-02-29T13:04:05.678Z");
    EXPECT_EQ(XmlDateTimeToText(value, 3, true), "2024-02-29T13:04:05.678+02:00");
    EXPECT_EQ(XmlDateTimeToText(value, 0, true), "2024-02-29T13:04:05+02:00");
    struct TCase {
        const char* text;
        bool bias;
        TXmlDateTime expected;
    };
    const TCase cases[] = {
        {"2024-02-29T13:04:05.678Z", false, value},
        {"2024-02-29T13:04:05Z", false, value - EncodeTime(0, 0, 0, 678)},
        {"2024-02-29", false, EncodeDate(2024, 2, 29)},
        {"2024-02-29T13:04:05.678+02:00", true, value},
        {"2024-02-29T13:04:05+02:00", true, value - EncodeTime(0, 0, 0, 678)},
        {"2024-02-29T11:04:05.678Z", true, value},           // UTC read as local time
        {"2024-02-29T12:04:05.678+01:00", true, value},      // another zone
        {"2024-02-29T13:04:05.678+02:00", false, value},     // the zone ignored
    };
    // With the bias the written zone is first taken off and the local one put on:
    // 12:04:05.678+01:00 is 11:04:05.678 UTC, hence 13:04:05.678 here. The tolerance is for
    // floating-point error from adding and subtracting the parts.
    for (const TCase& c : cases)
        EXPECT_NEAR(XmlTextToDateTime(c.text, c.bias), c.expected, 1e-9) << c.text << " " << c.bias;
    // The first text has the shape of a date but a month out of range, the second has no date
    // shape; both raise the same conversion error.
    EXPECT_THROW(XmlTextToDateTime("2024-13-01", false), EConvertError);
    EXPECT_THROW(XmlTextToDateTime("yesterday", false), EConvertError);

    // Through a node, with the document's bias setting.
    TXmlDocument doc;
    TXmlNode* r = doc.FirstRootElement();
    doc.UseLocalTimeBias = true;
    r->SetValueAsDateTime(value, 3);
    EXPECT_EQ(r->GetValueUtf8(), "2024-02-29T13:04:05.678+02:00");
    EXPECT_NEAR(r->ValueAsDateTime(), value, 1e-9);
    // Called without a digit count, the attribute writer puts down no fraction. The 678 ms are
    // lost, which is why the value read back is compared with the time less that amount.
    r->WriteAttributeDateTime("at", value);
    EXPECT_EQ(r->GetAttributeValueByName("at"), "2024-02-29T13:04:05+02:00");
    EXPECT_NEAR(r->ReadAttributeDateTime("at"), value - EncodeTime(0, 0, 0, 678), 1e-9);
    EXPECT_EQ(r->ValueAsDateTimeDef(7), value);
    r->SetValueUtf8("not a date");
    EXPECT_EQ(r->ValueAsDateTimeDef(7), 7);
    // The zone is process-wide state, so it is put back for tests that run later in the same
    // process; a variable that was unset before is removed instead of being left empty.
    if (savedTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(XmlTyped, ValueAttributeAndChildAccessors) {
    TXmlDocument doc;
    doc.New();
    TXmlNode* r = doc.FirstRootElement();
    r->SetNameUtf8("r");
    r->SetValueAsInteger(-12);
    EXPECT_EQ(r->ValueAsInteger(), -12);
    r->SetValueUtf8("1,5");
    EXPECT_EQ(r->ValueAsFloatDef(0), 1.5);           // the comma is read as a point
    EXPECT_THROW(r->ValueAsFloat(), EConvertError);  // but not without a default
    // A leading dollar sign marks hexadecimal, so "$FF" reads as 255. WriteHex and WriteColor
    // further down produce the same form.
    r->SetValueUtf8("$FF");
    EXPECT_EQ(r->ValueAsInt64(), 255);
    r->SetValueUtf8("TRUE");
    EXPECT_TRUE(r->ValueAsBool());
    // Text that does not convert raises in the plain accessor, while the Def variant returns the
    // default it was given.
    r->SetValueUtf8("maybe");
    EXPECT_THROW(r->ValueAsBool(), EConvertError);
    EXPECT_TRUE(r->ValueAsBoolDef(true));
    EXPECT_EQ(r->ValueAsIntegerDef(9), 9);
    r->SetValueAsBool(false);
    EXPECT_EQ(r->GetValueUtf8(), "false");
    // Clears the text so that the document compared below has no character data ahead of the child
    // elements.
    r->SetValueUtf8("");

    r->WriteAttributeInteger("n", 5);
    r->WriteAttributeFloat("f", 0.25);
    r->WriteAttributeBool("b", true);
    r->WriteAttributeString("s", "a<b");
    r->WriteAttributeUnicodeString("u", u"\u00e9");
    r->WriteAttributeAnsiString("w", "\xE9\x80");  // é€ in Windows-1252
    // Names are matched without regard to case: "N" finds the attribute "n", and later "Count"
    // finds the element "count".
    EXPECT_EQ(r->ReadAttributeInteger("N"), 5);
    EXPECT_EQ(r->ReadAttributeFloat("f"), 0.25);
    EXPECT_TRUE(r->ReadAttributeBool("b"));
    // The markup character is escaped in the written document as a&lt;b, but the accessor returns
    // the plain text.
    EXPECT_EQ(r->ReadAttributeString("s"), "a<b");
    EXPECT_EQ(r->ReadAttributeString("missing", "d"), "d");
    EXPECT_EQ(r->ReadAttributeUnicodeString("u"), u"\u00e9");
    EXPECT_EQ(r->GetAttributeValueByName("w"), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(r->ReadAttributeAnsiString("w"), "\xE9\x80");
    EXPECT_EQ(r->ReadAttributeInt64("s", 3), 3);  // does not convert

    r->WriteInteger("count", 3);
    r->WriteFloat("ratio", 0.001);
    // The last argument is the least number of hex digits, so 0xAB is padded to "$00AB";
    // ReadInteger understands that form and gives 0xAB back.
    r->WriteHex("mask", 0xAB, 4);
    r->WriteColor("back", TXmlColor{0x00FF8040});
    r->WriteString("empty", "");
    r->WriteBool("on", true);
    EXPECT_EQ(r->ReadInteger("Count"), 3);
    EXPECT_EQ(r->ReadFloat("ratio"), 0.001);
    EXPECT_EQ(r->ReadString("mask"), "$00AB");
    EXPECT_EQ(r->ReadInteger("mask"), 0xAB);
    EXPECT_EQ(r->ReadColor("back"), TXmlColor{0x00FF8040});
    EXPECT_EQ(r->ReadString("empty", "d"), "");  // an empty value as it is
    EXPECT_EQ(r->ReadString("missing", "d"), "d");
    EXPECT_TRUE(r->ReadBool("on"));
    EXPECT_EQ(doc.WriteToUtf8(),
              R"(<?xml version="1.0" encoding="UTF-8"?><r n="5" f=".25" b="true" s="a&lt;b" u="é" w="é€">)"
              R"(<count>3</count><ratio>1E-3</ratio><mask>$00AB</mask><back>$00FF8040</back><empty/><on>true</on></r>)");

    // Without default values, writers that would write the default leave the tree alone.
    doc.WriteDefaultValues = false;
    r->WriteInteger("zero", 0);
    r->WriteAttributeBool("off", false);
    EXPECT_EQ(r->NodeByName("zero"), nullptr);
    EXPECT_EQ(r->GetAttributeByName("off"), nullptr);

    // Pens and brushes: child elements, defaults when missing.
    TXmlPen pen{TXmlColor{0x123456}, 7, 2, 3};
    r->WritePen("Pen", pen);
    TXmlPen read;
    r->ReadPen("pen", read);
    EXPECT_EQ(read, pen);
    // A missing element does not leave the target alone: the pen read just before is overwritten
    // with a default-constructed one.
    r->ReadPen("nopen", read);
    EXPECT_EQ(read, TXmlPen{});
    TXmlBrush brush{TXmlColor{0x00FF00}, 1, "bits"};
    r->WriteBrush("Brush", brush);
    // Starts with values unlike the written ones, to show which fields ReadBrush touches. With the
    // element present, Color and Style are replaced and Bitmap keeps "old", although the written
    // brush had "bits"; with no element the whole brush goes back to its defaults.
    TXmlBrush readBrush{TXmlColor{1}, 9, "old"};
    r->ReadBrush("brush", readBrush);
    EXPECT_EQ(readBrush.Color, brush.Color);
    EXPECT_EQ(readBrush.Style, 1);
    EXPECT_EQ(readBrush.Bitmap, "old");
    r->ReadBrush("nobrush", readBrush);
    EXPECT_EQ(readBrush, TXmlBrush{});
}

TEST(XmlTyped, BinaryData) {
    TXmlDocument doc;
    doc.New();
    TXmlNode* r = doc.FirstRootElement();
    r->SetNameUtf8("r");
    TXmlNode* data = r->NodeNew("data");
    std::vector<unsigned char> bytes(200);
    // Since 7 is odd, the products stay distinct modulo 256 for all 200 positions, so a lost or
    // swapped byte would show.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    // The sizes cover each Base64 ending: 1 byte leaves two padding signs, 2 bytes one, 3 bytes
    // none, and 0 gives no text at all. 200 is 66 groups of three plus 2, so it needs 67 groups,
    // or 268 characters.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{200}}) {
        data->BufferWrite(bytes.data(), static_cast<int64_t>(size));
        ASSERT_EQ(data->BufferLength(), static_cast<int64_t>(size)) << size;
        std::vector<unsigned char> back(size);
        data->BufferRead(back.data(), static_cast<int64_t>(size));
        EXPECT_TRUE(std::equal(back.begin(), back.end(), bytes.begin())) << size;
    }
    data->BufferWrite("hello", 5);
    EXPECT_EQ(data->GetValueUtf8(), "aGVsbG8=");
    // The readable layout breaks the text every 76 characters, each line indented.
    doc.OutputLayout = 1;
    doc.LineEndStyle = 0;
    data->BufferWrite(bytes.data(), 200);
    const std::string written = doc.WriteToUtf8();
    // The searched text is 8 characters long, so adding 8 lands on the first Base64 character. The
    // 268 characters fill three lines of 76 and leave 40 for a fourth.
    const std::size_t open = written.find("<data>\n\t");
    ASSERT_NE(open, std::string::npos) << written;
    const std::size_t firstLine = open + 8;
    EXPECT_EQ(written.find('\n', firstLine) - firstLine, 76u);
    EXPECT_NE(written.find("\n\t</data>"), std::string::npos);
    TXmlDocument back;
    back.ReadFromString(written);
    TXmlNode* readData = back.FirstRootElement()->FindNode("data");
    // The line breaks and tabs that the layout put inside the value do not count as data, or the
    // length would not come back as 200.
    ASSERT_EQ(readData->BufferLength(), 200);
    std::vector<unsigned char> readBytes(200);
    readData->BufferRead(readBytes.data(), 200);
    EXPECT_EQ(readBytes, bytes);

    // Faults: a length that is no multiple of four, fewer bytes than asked for, odd hex.
    unsigned char small[8];
    data->SetValueUtf8("abcde");
    try {
        data->BufferLength();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "error while calculating streamlength");
    }
    data->SetValueUtf8("aGVsbG8=");
    try {
        // The text decodes to the 5 bytes of "hello", so asking for 6 must raise instead of
        // filling the buffer partly without notice.
        data->BufferRead(small, 6);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "missing data in binary stream");
    }
    // Hex digits may be of either case and blanks between them are skipped: six digits give the
    // three bytes asked for.
    data->SetValueUtf8("0aFf 10");
    data->BufferReadHex(small, 3);
    EXPECT_EQ(small[0], 0x0A);
    EXPECT_EQ(small[1], 0xFF);
    EXPECT_EQ(small[2], 0x10);
    // An odd digit count raises even though the first two digits would be enough for the one byte
    // wanted.
    data->SetValueUtf8("0aF");
    EXPECT_THROW(data->BufferReadHex(small, 1), Exception);
}

}  // namespace
}  // namespace qm

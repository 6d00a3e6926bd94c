/*
 * These tests pin down the error manager, the string, checksum and zip helpers, the owning and
 * integer lists, and the memory streams. Each test builds its own objects, so none depends on
 * another having run. Within a test, though, the steps build on each other: a list or stream
 * carries its contents and position from one check to the next, so adding or moving a line changes
 * the numbers expected further down. Error texts are compared letter for letter, code prefix
 * included.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "excel/base/XLSUtils.h"

using namespace qm;

TEST(XLSErrorManager, ErrorsRaiseUnlessListedOrHandled) {
    {
        // With no handler, no list and an untouched filter, an error leaves as an exception.
        TXLSErrorManager m;
        try {
            m.Error("", 4010);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "E4010: Invalid cell reference");
        }
        // The manager has already recorded the error by the time the exception is caught. Counts
        // are cumulative by severity: one error also counts as a warning and a hint, but not as a
        // fatal error.
        EXPECT_EQ(m.LastError, 4010);
        EXPECT_EQ(m.ErrorCount(), 1);
        EXPECT_EQ(m.WarningCount(), 1);
        EXPECT_EQ(m.HintCount(), 1);
        EXPECT_EQ(m.FatalCount(), 0);
    }
    {
        TXLSErrorManager m;
        // With SaveToList on, the error goes into Messages() and the call returns normally.
        m.SaveToList = true;
        EXPECT_NO_THROW(m.Error("", 4010));
        ASSERT_EQ(m.Messages().size(), 1u);
        EXPECT_EQ(m.Messages()[0].Text, "E4010: Invalid cell reference");
        EXPECT_EQ(m.Messages()[0].Code, 4010);
    }
    // A handler is set in all three cases, and the filter decides whether it is used. When the
    // filter contains xelError the error is raised and the handler is not called; with {xelDebug}
    // or an empty filter the handler gets it and nothing is raised.
    struct Case {
        TXLSErrorLevels filter;
        bool raises;
        int calls;
    } cases[] = {
        {{xelError}, true, 0},
        {{xelDebug}, false, 1},
        {{}, false, 1},
    };
    for (const Case& c : cases) {
        TXLSErrorManager m;
        int calls = 0;
        // Starts at a level other than the expected one, so the check for xelError passes only if
        // the handler really stored it.
        TXLSErrorLevel seen = xelMessage;
        m.OnError = [&](TXLSErrorManager* sender, TXLSErrorLevel level, const std::string& text) {
            EXPECT_EQ(sender, &m);
            EXPECT_EQ(text, "E4016: Uknown sheet name \"Data\"");
            seen = level;
            ++calls;
        };
        m.Filter = c.filter;
        if (c.raises) {
            EXPECT_THROW(m.Error("Data", 4016), Exception);
        } else {
            EXPECT_NO_THROW(m.Error("Data", 4016));
            EXPECT_EQ(seen, xelError);
        }
        EXPECT_EQ(calls, c.calls);
        // The error is counted once whichever way it was delivered.
        EXPECT_EQ(m.ErrorCount(), 1);
    }
}

TEST(XLSErrorManager, WarningsNeverRaise) {
    TXLSErrorManager m;
    m.SaveToList = true;
    // This warning leaves no trace, neither in the count nor in the list, even though SaveToList
    // is on.
    m.Warning("bad tag", 2001);
    EXPECT_EQ(m.WarningCount(), 0);
    EXPECT_TRUE(m.Messages().empty());

    std::string handled;
    m.OnError = [&](TXLSErrorManager*, TXLSErrorLevel level, const std::string& text) {
        EXPECT_EQ(level, xelWarning);
        handled = text;
    };
    // A handler and SaveToList work side by side: the same warning reaches both. LastError stays
    // 0, since a warning does not set it.
    m.Warning("Sheet1", 3003);
    EXPECT_EQ(handled, "W3003: There is allready a sheet with name \"Sheet1\"");
    EXPECT_EQ(m.WarningCount(), 1);
    EXPECT_EQ(m.HintCount(), 1);
    EXPECT_EQ(m.ErrorCount(), 0);
    EXPECT_EQ(m.LastError, 0);
    ASSERT_EQ(m.Messages().size(), 1u);
    EXPECT_EQ(m.Messages()[0].Code, 3003);

    TXLSErrorManager quiet;  // no handler, no list: still nothing raised
    EXPECT_NO_THROW(quiet.Warning("", 6003));
}

TEST(XLSErrorManager, MessageTexts) {
    // GetErrorText puts only the number in front; the E or W seen in the other tests is not part
    // of its result. An unknown code such as 9999 gives an empty message, and a message with no
    // place for the argument, such as 3005, drops it.
    struct Case {
        int32_t code;
        const char* text;
        const char* expected;
    } cases[] = {
        {9999, "x", "9999: "},
        {6004, "Copy", "6004: Copy can not be performed on multiple selected areas"},
        {6001, "Save", "6001: Filename is missing in Save"},
        {4027, "T1", "4027: Table \"T1\" is missing end bracket\""},
        {3005, "ignored", "3005: Invalid cell value"},
        {1003, "",
         "1003: File is encrypted, password missing. If you think the file is unencrypted, try "
         "\"VelvetSweatshop\""},
    };
    for (const Case& c : cases) EXPECT_EQ(TXLSErrorManager::GetErrorText(c.text, c.code), c.expected);
}

TEST(XLSUtils, Crc32AndZipSignature) {
    // The checksum is CRC-32 without the usual final inversion: the standard value for "abc" is
    // 352441C2, and its complement is CADBBE3D. That is also why empty input gives FFFFFFFF, the
    // untouched starting value.
    EXPECT_EQ(XLSUtils::CalcCRC32("abc", 3), 0xCADBBE3Du);
    // The UTF-16 little-endian bytes of "abc", so CalcCRC32Utf16 must agree with the plain
    // checksum over these six bytes.
    const char wide[] = {'a', 0, 'b', 0, 'c', 0};
    EXPECT_EQ(XLSUtils::CalcCRC32(wide, 6), 0x526A854Fu);
    EXPECT_EQ(XLSUtils::CalcCRC32Utf16("abc"), 0x526A854Fu);
    EXPECT_EQ(XLSUtils::CalcCRC32("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(XLSUtils::CalcCRC32Utf16(""), 0xFFFFFFFFu);

    // The leading zero byte puts the signature at offset 1, which shows that StreamIsZip looks at
    // the current position, not at the start, and puts the position back afterwards.
    const unsigned char zip[] = {0x00, 0x50, 0x4B, 0x03, 0x04, 0x14};
    TPointerMemoryStream s;
    s.AssignMemory(zip, sizeof zip);
    EXPECT_FALSE(XLSUtils::StreamIsZip(s));
    s.SetPosition(1);
    EXPECT_TRUE(XLSUtils::StreamIsZip(s));
    EXPECT_EQ(s.GetPosition(), 1);
    s.AssignMemory(zip + 1, 3);  // "PK\3" only
    EXPECT_FALSE(XLSUtils::StreamIsZip(s));
    EXPECT_EQ(s.GetPosition(), 0);
    // A stream over borrowed memory refuses writes.
    EXPECT_THROW(s.WriteBuffer("x", 1), EStreamError);
}

TEST(XLSUtils, StringRoutines) {
    std::string s = "a/b/c";
    // SplitAtChar returns the part before the first separator and leaves the rest in s. With no
    // separator it returns the whole text and empties s, so a loop that splits until s is empty
    // comes to an end.
    EXPECT_EQ(XLSUtils::SplitAtChar(U'/', s), "a");
    EXPECT_EQ(s, "b/c");
    s = "abc";
    EXPECT_EQ(XLSUtils::SplitAtChar(U'/', s), "abc");
    EXPECT_EQ(s, "");
    s = "\xC3\xA9=\xE2\x82\xAC";  // é=€
    EXPECT_EQ(XLSUtils::SplitAtChar(U'=', s), "\xC3\xA9");
    EXPECT_EQ(s, "\xE2\x82\xAC");

    // Positions count from 1, and -1 means not found.
    EXPECT_EQ(XLSUtils::CPos(U'b', "abcb"), 2);
    EXPECT_EQ(XLSUtils::CRPos(U'b', "abcb"), 4);
    EXPECT_EQ(XLSUtils::CPos(U'z', "abc"), -1);
    EXPECT_EQ(XLSUtils::CPos(U'x', "\xC3\xA9x"), 2);  // counted in characters, not bytes

    EXPECT_TRUE(XLSUtils::IsEightBitString("abc \xC3\xBF"));  // ÿ is 255
    EXPECT_FALSE(XLSUtils::IsEightBitString("\xC4\x80"));     // Ā is 256
    EXPECT_EQ(XLSUtils::ClampInt(-3, 0, 9), 0);
    EXPECT_EQ(XLSUtils::ClampInt(12, 0, 9), 9);
    EXPECT_EQ(XLSUtils::IndentStr(2), "    ");
    // One centimetre is 360000 EMU, so 720000 gives 2.0 and 1.5 gives 540000.
    EXPECT_DOUBLE_EQ(XLSUtils::EmuToCm(720000), 2.0);
    EXPECT_EQ(XLSUtils::CmToEmu(1.5), 540000);

    EXPECT_EQ(XLSUtils::Utf8ToUtf16("A\xF0\x9F\x98\x80"), std::u16string(u"A\U0001F600"));
    EXPECT_EQ(XLSUtils::Utf16ToUtf8(u"A\U0001F600"), "A\xF0\x9F\x98\x80");
    // One unit for A, two for the surrogate pair and one for é make 4.
    EXPECT_EQ(XLSUtils::Utf16Length("A\xF0\x9F\x98\x80\xC3\xA9"), 4u);
    EXPECT_EQ(XLSUtils::Latin1ToUtf8("\xE9"), "\xC3\xA9");
    // Each undecodable byte becomes one U+FFFD, so the two bytes of a cut-off sequence give two.
    // The literal is split because the escape \xFF would otherwise take the following b as another
    // hex digit.
    EXPECT_EQ(XLSUtils::Utf8ToUtf16("a\xFF" "b"), std::u16string(u"a\uFFFDb"));  // broken byte
    EXPECT_EQ(XLSUtils::Utf8ToUtf16("a\xE2\x82"), std::u16string(u"a\uFFFD\uFFFD"));  // cut short
}

TEST(XLSUtils, ListsKeepPositions) {
    TIntegerList ints;
    ints.Add(5);
    ints.Add(-7);
    EXPECT_EQ(ints[1], -7);
    EXPECT_EQ(ints.Pop(), -7);
    EXPECT_EQ(ints.Count(), 1);
    EXPECT_THROW(ints.GetItems(1), EListError);
    ints.Pop();
    EXPECT_THROW(ints.Pop(), EListError);

    TIndexObjectList list;
    for (int i = 0; i < 4; ++i) list.Add(std::make_unique<TIndexObject>());
    TIndexObject* third = list.GetItems(2);
    list.Delete(1);
    // The list renumbers its objects after each change: the third object goes from 2 to 1 on
    // Delete, to 0 on Extract, and back to 1 on Insert.
    EXPECT_EQ(third->Index, 1);
    std::unique_ptr<TIndexObject> first = list.Extract(0);
    EXPECT_EQ(third->Index, 0);
    list.Insert(0, std::move(first));
    EXPECT_EQ(third->Index, 1);
    EXPECT_EQ(list.GetItems(0)->Index, 0);
    EXPECT_THROW(list.GetItems(3), EListError);
    try {
        list.GetItems(7);
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (7)");
    }
    EXPECT_EQ(third->RequestObject(typeid(TIndexObject)), nullptr);
}

TEST(XLSClasses, MemoryStreamsReadWriteAndCopy) {
    TMemoryStream m;
    m.WriteBuffer("hello", 5);
    m.SetPosition(1);
    char buf[8] = {};
    // Read returns what is left, 4 of the 8 bytes asked for, whereas ReadBuffer raises when it
    // can't deliver the full count.
    EXPECT_EQ(m.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_THROW(m.ReadBuffer(buf, 1), EStreamError);
    // Two bytes before the end of five is position 3, so writing three bytes overwrites "lo" and
    // grows the stream to 6.
    m.Seek(-2, soEnd);
    m.WriteBuffer("LOW", 3);
    EXPECT_EQ(m.GetSize(), 6);
    EXPECT_EQ(std::memcmp(m.Memory(), "helLOW", 6), 0);

    TMemoryStream copy;
    // A count of 0 copies the whole source from its start, even though m stands at its end here.
    EXPECT_EQ(copy.CopyFrom(m, 0), 6);
    EXPECT_EQ(std::memcmp(copy.Memory(), "helLOW", 6), 0);
    m.SetPosition(3);
    TMemoryStream part;
    part.CopyFrom(m, 2);
    EXPECT_EQ(std::memcmp(part.Memory(), "LO", 2), 0);
    EXPECT_THROW(part.CopyFrom(m, 5), EStreamError);  // only one byte left
}

/*
 * Checks the HTML export by its exact bytes. One run is compared with a whole golden page, and
 * others take just the page head from that fixture and spell out the rows, so a change of the head
 * needs only a new fixture. The last test looks at the options alone, which have nothing to save.
 */
#include <gtest/gtest.h>

#include <string>

#include "ExportTestUtil.h"
#include "formats/UHtmlExportOptions.h"
#include "foundation/UCharsetUtil.h"

using namespace qm;

namespace {

std::unique_ptr<TTableStruct> Emp() {
    return SourceTable("EMP", {{"ID", ftInteger}, {"NAME", ftString}});
}

}  // namespace

TEST(HtmlExport, GoldenPageWithEscapedValues) {
    TTempDir dir;
    auto source = Emp();
    const TExportRun run(dir.Path("emp.html"));
    EXPECT_EQ(run.Run(std::make_unique<THtmlExportOptions>(), *source, {{"1", "Ann"}, {"2", "<b> & \"x\""}}),
              ExportGolden("emp.html"));
}

TEST(HtmlExport, NamesEscapedEmptyTableAndUnicode) {
    TTempDir dir;
    auto source = SourceTable("T", {{"A<B>", ftString}, {"C&\"D\"", ftString}});
    const std::string page =
        TExportRun(dir.Path("t.html")).Run(std::make_unique<THtmlExportOptions>(), *source, {});
    const std::string golden = ExportGolden("emp.html");
    // The text before the first row is expected to be the same for another table name and other
    // columns.
    const std::string head = golden.substr(0, golden.find("<tr>"));
    EXPECT_EQ(page, head +
                        "<tr>\r\n<td>A&lt;B&gt;</td>\r\n<td>C&amp;&quot;D&quot;</td>\r\n</tr>\r\n"
                        "</table>\r\n</body>\r\n</html>");

    const std::string bytes = TExportRun(dir.Path("t.html"), "Unicode")
                                  .Run(std::make_unique<THtmlExportOptions>(), *source, {{"", "\xC3\xA9"}});
    // An ASSERT, since the decoding below cuts two bytes off and makes sense only if they are the
    // byte order mark.
    ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    const std::string text = UCharsetUtil::Decode(bytes.substr(2), UCharsetUtil::TTextEncoding::Utf16LE);
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("<tr>\r\n<td></td>\r\n<td>\xC3\xA9</td>\r\n</tr>\r\n</table>"), std::string::npos);
}

TEST(HtmlExport, OptionsHaveNoSettings) {
    TTempDir dir;
    THtmlExportOptions options;
    options.SaveToFile(dir.Path("s.uld"), "Unload");
    // With no settings to keep, saving must not even create the file.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("s.uld")));
    EXPECT_TRUE(options.SameAs(THtmlExportOptions()));
    EXPECT_EQ(options.GetFileExtension(), "html");
    EXPECT_FALSE(options.NeedsAllSourceColumns());
}

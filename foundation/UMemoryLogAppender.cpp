#include "foundation/UMemoryLogAppender.h"

#include "foundation/ULogUtil.h"
#include "foundation/UStringList.h"
#include "foundation/UUtf8.h"

namespace qm {

void TMemoryLogAppender::Append(const std::string& message) {
    std::string entry = ULogUtil::FormatLogTime(Now());
    entry += '\t';
    entry += message;
    Lines.push_back(std::move(entry));

    if (MaxLength == 0) return;
    if (AppendCount < 1000) {
        ++AppendCount;
        return;
    }
    AppendCount = 0;
    const std::string text = GetText();
    const auto max = static_cast<std::size_t>(MaxLength);
    if (UUtf8::Length(text) <= max) return;
    std::string cut = "......";
    cut += UUtf8::Right(text, max > 6 ? max - 6 : 0);
    // Split again at every line break (CR LF, LF or CR), as the entries are
    // lines of that text; the trailing CR LF ends the last one.
    TStringList lines;
    lines.SetText(cut);
    Lines = lines.Items();
}

std::string TMemoryLogAppender::GetText() const {
    std::size_t size = 0;
    for (const auto& l : Lines) size += l.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& l : Lines) {
        text += l;
        text += "\r\n";
    }
    return text;
}

}  // namespace qm

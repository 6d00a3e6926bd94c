/*
 * Fills a label's caption from a file's version and a text mask. The setters return early when the
 * new value matches the current one, the file name compared without regard to ASCII case;
 * otherwise they rebuild the caption.
 */
#include "app/ui/UVersionLabel.h"

#include "foundation/USystemUtil.h"
#include "foundation/UUtf8.h"
#include "foundation/UVersionUtil.h"
#include "foundation/ui/UQtText.h"

namespace qm {

TVersionLabel::TVersionLabel(QWidget* parent) : QLabel(parent) { UpdateCaption(); }

void TVersionLabel::SetFileName(const std::string& name) {
    if (UUtf8::AsciiLower(name) == UUtf8::AsciiLower(fileName_)) return;
    fileName_ = USystemUtil::GetExePath();
    UpdateCaption();
}

void TVersionLabel::SetMask(const std::string& mask) {
    if (mask == mask_) return;
    mask_ = mask;
    UpdateCaption();
}

std::string TVersionLabel::FormatVersion(const std::string& mask, const std::string& version) {
    const UVersionUtil::TVersionParts parts = UVersionUtil::SplitVersion(version);
    const std::string* values[] = {&parts.Major, &parts.Minor, &parts.Release, &parts.Build};
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // With parts 1, 2, 3 and 4, "v%s.%s" gives "v1.2" and drops the rest; a fifth "%s" stays
        // in the text as it is.
        if (mask[i] == '%' && i + 1 < mask.size() && mask[i + 1] == 's' && next < 4) {
            text += *values[next++];
            ++i;
        } else {
            text += mask[i];
        }
    }
    return text;
}

void TVersionLabel::UpdateCaption() { setText(ToQ(FormatVersion(mask_, UVersionUtil::GetFileVersion(fileName_)))); }

}  // namespace qm

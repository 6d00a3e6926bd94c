/*
 * Compiles a pattern once with PCRE2 and matches it against many subjects. A TRegexMatch owns the
 * match data and keeps it between calls, so Match allocates only when a pattern needs more room.
 * Group and Start then read the offsets that the last Match left.
 */
#include "foundation/URegex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <utility>

#include "foundation/Exception.h"

namespace qm {

namespace {

pcre2_code* Code(void* p) {
    return static_cast<pcre2_code*>(p);
}
pcre2_match_data* Data(void* p) {
    return static_cast<pcre2_match_data*>(p);
}

}  // namespace

TRegex::TRegex(std::string_view pattern) : pattern_(pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_MATCH_INVALID_UTF lets subjects with broken UTF-8 be searched instead of failing the
    // match.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR reason[256];
        pcre2_get_error_message(error, reason, sizeof reason);
        throw Exception("Regular expression error at offset " + std::to_string(offset) + ": " +
                        reinterpret_cast<const char*>(reason) + " in " + pattern_);
    }
    // Without JIT (an unsupported platform) matching still works, only slower.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups_);
    code_ = code;
}

TRegex::~TRegex() {
    pcre2_code_free(Code(code_));
}

TRegex::TRegex(TRegex&& other) noexcept
    : pattern_(std::move(other.pattern_)),
      code_(std::exchange(other.code_, nullptr)),
      groups_(other.groups_) {}

TRegex& TRegex::operator=(TRegex&& other) noexcept {
    if (this != &other) {
        pcre2_code_free(Code(code_));
        pattern_ = std::move(other.pattern_);
        // Nulled in the source, so its destructor frees nothing.
        code_ = std::exchange(other.code_, nullptr);
        groups_ = other.groups_;
    }
    return *this;
}

bool TRegex::Match(std::string_view subject, TRegexMatch& match) const {
    // Group 0, the whole match, needs a pair too: 3 groups need 4 and get 16, while 20 groups get
    // 21.
    const std::uint32_t needed = groups_ + 1;
    if (match.capacity_ < needed) {
        pcre2_match_data_free(Data(match.data_));
        match.capacity_ = needed < 16 ? 16 : needed;
        match.data_ = pcre2_match_data_create(match.capacity_, nullptr);
    }
    // Only a view is kept, so the subject's text must outlive the uses of Group.
    match.subject_ = subject;
    // An empty view may carry a null pointer, which older PCRE2 versions reject.
    const char* text = subject.data() != nullptr ? subject.data() : "";
    // PCRE2_NOTEMPTY refuses empty matches: a* finds nothing in bbb.
    const int rc = pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(text), subject.size(), 0,
                               PCRE2_NOTEMPTY, Data(match.data_), nullptr);
    // rc is one more than the highest group that matched.
    match.count_ = rc > 0 ? static_cast<std::size_t>(rc) : 0;
    return rc > 0;
}

bool TRegex::IsMatch(std::string_view subject) const {
    thread_local TRegexMatch match;
    return Match(subject, match);
}

TRegexMatch::TRegexMatch() = default;

TRegexMatch::~TRegexMatch() {
    pcre2_match_data_free(Data(data_));
}

std::string_view TRegexMatch::Group(std::size_t i) const {
    if (i >= count_) return {};
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(Data(data_));
    // With (a)|(b), subject b gives rc 3 and leaves group 1 unset; subject a gives rc 2, so group
    // 2 already fails the test above.
    if (ov[2 * i] == PCRE2_UNSET) return {};
    return subject_.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
}

std::size_t TRegexMatch::Start(std::size_t i) const {
    if (i >= count_) return std::string_view::npos;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(Data(data_));
    return ov[2 * i] == PCRE2_UNSET ? std::string_view::npos : ov[2 * i];
}

}  // namespace qm

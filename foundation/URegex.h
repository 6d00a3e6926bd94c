#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

class TRegexMatch;

// A PCRE2 pattern compiled once in UTF mode with JIT. Compiled patterns are
// read-only, so one instance may be shared by threads; each thread matches
// with its own TRegexMatch. Invalid UTF-8 in a subject never matches a
// multi-byte character but is not an error.
class TRegex {
public:
    // Raises "Regular expression error at offset <n>: <reason> in <pattern>".
    explicit TRegex(std::string_view pattern);
    ~TRegex();
    TRegex(TRegex&& other) noexcept;
    TRegex& operator=(TRegex&& other) noexcept;
    TRegex(const TRegex&) = delete;
    TRegex& operator=(const TRegex&) = delete;

    const std::string& Pattern() const { return pattern_; }
    std::uint32_t GroupCount() const { return groups_; }

    // Matches anywhere in the subject (patterns anchor themselves with ^ and $).
    // An empty match never counts.
    bool Match(std::string_view subject, TRegexMatch& match) const;
    bool IsMatch(std::string_view subject) const;

private:
    friend class TRegexMatch;
    std::string pattern_;
    void* code_ = nullptr;  // pcre2_code_8
    std::uint32_t groups_ = 0;
};

// The groups of the last successful match. The subject must outlive it.
class TRegexMatch {
public:
    TRegexMatch();
    ~TRegexMatch();
    TRegexMatch(const TRegexMatch&) = delete;
    TRegexMatch& operator=(const TRegexMatch&) = delete;

    // Number of groups set, the whole match being group 0: trailing groups
    // that took no part are not counted.
    std::size_t Count() const { return count_; }
    // The text of group i; empty when it took no part or i >= Count().
    std::string_view Group(std::size_t i) const;
    std::size_t Start(std::size_t i = 0) const;

private:
    friend class TRegex;
    void* data_ = nullptr;  // pcre2_match_data_8
    std::uint32_t capacity_ = 0;
    std::string_view subject_;
    std::size_t count_ = 0;
};

}  // namespace qm

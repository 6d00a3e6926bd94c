/*
 * Checks the source and target logons ahead of the batch file's own checks, and saves them to the
 * session file before the batch file is written. Either logon may be absent: it then passes its
 * check, is not saved and gives empty texts. Parameter texts go through MaskPassword, which relies
 * on ClosingQuote to find where the password ends.
 */
#include "session/ULogonBatchOptions.h"

#include <cctype>
#include <filesystem>

#include "foundation/Exception.h"

namespace qm {

namespace {

bool ValidLogon(TDBLogonOption* option, std::string& errorText) {
    if (!option || option->Validate()) return true;
    errorText = option->ErrorMessage;
    return false;
}

std::string LogonParams(const TDBLogonOption* option) {
    return option ? TLogonBatchOptions::MaskPassword(option->GetCmdParamsText()) : std::string();
}

// The quote that closes a parameter value: one followed by the end of the
// text or by the next ` name="`, so that a quote inside a password does not
// end the masking early.
std::size_t ClosingQuote(std::string_view text, std::size_t valueStart) {
    std::size_t last = std::string_view::npos;
    for (std::size_t j = text.find('"', valueStart); j != std::string_view::npos; j = text.find('"', j + 1)) {
        last = j;
        const std::string_view rest = text.substr(j + 1);
        if (rest.empty()) return j;
        if (rest.front() != ' ') continue;
        std::size_t k = 1;
        while (k < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[k])) || rest[k] == '_')) ++k;
        // In a"b" user="x" the first quote is followed by b and skipped; the second is followed by
        // a space, a name and =", so it closes the value.
        if (k > 1 && rest.substr(k, 2) == "=\"") return j;
    }
    // No quote qualified: the last one seen is taken, or npos if there was none.
    return last;
}

}  // namespace

bool TLogonBatchOptions::Validate() {
    // Stops at the first failure, so a bad source logon leaves its own message in ErrorText.
    return ValidLogon(SourceLogonOption, ErrorText) && ValidLogon(TargetLogonOption, ErrorText) &&
           TBatchOptions::Validate();
}

void TLogonBatchOptions::WriteBatchFile() {
    SaveLogons();
    TBatchOptions::WriteBatchFile();
}

void TLogonBatchOptions::SaveLogons() {
    if (SourceLogonOption) SourceLogonOption->SaveToIni(SessionFile, "SourceDB");
    if (TargetLogonOption) TargetLogonOption->SaveToIni(SessionFile, "TargetDB");
    if (!SourceLogonOption && !TargetLogonOption) return;
    namespace fs = std::filesystem;
    std::error_code ec;
    // Replace drops the group and other bits instead of adding to them. A failure throws, and
    // WriteBatchFile then writes no batch file.
    fs::permissions(SessionFile, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    if (ec) throw EInOutError("Cannot change the mode of file \"" + SessionFile + "\". " + ec.message());
}

std::string TLogonBatchOptions::GetSourceDBType() const {
    return SourceLogonOption ? SourceLogonOption->GetDBTypeName() : std::string();
}

std::string TLogonBatchOptions::GetTargetDBType() const {
    return TargetLogonOption ? TargetLogonOption->GetDBTypeName() : std::string();
}

std::string TLogonBatchOptions::GetSourceLogonParams() const {
    return LogonParams(SourceLogonOption);
}

std::string TLogonBatchOptions::GetTargetLogonParams() const {
    return LogonParams(TargetLogonOption);
}

std::string TLogonBatchOptions::MaskPassword(std::string_view text) {
    static constexpr std::string_view marker = "password=\"";
    const std::size_t pos = text.find(marker);
    if (pos == std::string_view::npos) return std::string(text);
    const std::size_t valueStart = pos + marker.size();
    const std::size_t closing = ClosingQuote(text, valueStart);
    std::string masked(text.substr(0, valueStart));
    masked += "******\"";
    // Without a closing quote the rest of the text is dropped, so an unterminated password does
    // not show.
    if (closing != std::string_view::npos) masked += text.substr(closing + 1);
    return masked;
}

}  // namespace qm

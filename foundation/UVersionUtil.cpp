/*
 * Answers version questions by taking the compiled-in version text apart at its dots; for other
 * files the placeholder goes the same way, so their parts read "x".
 */
#include "foundation/UVersionUtil.h"

#include "BuildVersion.h"
#include "foundation/USystemUtil.h"

namespace qm::UVersionUtil {

std::string GetFileVersion(const std::string& fileName) {
    return USystemUtil::IsRunningExe(fileName) ? QM_VERSION : "x.x.x.x";
}

TVersionParts SplitVersion(std::string_view version) {
    std::string rest(version);
    // Cuts the text before the next dot off the front of rest. "2.5" gives "2", then "x" with "5"
    // kept, then "x" again, so "5" ends up as Build.
    auto take = [&rest] {
        const std::size_t dot = rest.find('.');
        std::string part = dot == std::string::npos ? std::string() : rest.substr(0, dot);
        if (dot != std::string::npos) rest.erase(0, dot + 1);
        return part.empty() ? std::string("x") : part;
    };
    TVersionParts parts;
    parts.Major = take();
    parts.Minor = take();
    parts.Release = take();
    parts.Build = rest.empty() ? "x" : rest;
    return parts;
}

std::string GetMajorMinorVersion(const std::string& fileName) {
    const TVersionParts parts = SplitVersion(GetFileVersion(fileName));
    return parts.Major + "." + parts.Minor;
}

std::string GetMajorVersion(const std::string& fileName) {
    return SplitVersion(GetFileVersion(fileName)).Major;
}

}  // namespace qm::UVersionUtil

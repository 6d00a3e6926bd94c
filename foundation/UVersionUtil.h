#pragma once
#include <string>
#include <string_view>

namespace qm::UVersionUtil {

// The version of the running program (compiled in), "1.2.3.4"; "x.x.x.x" for
// any other file, which carries no version here.
std::string GetFileVersion(const std::string& fileName);

struct TVersionParts {
    std::string Major, Minor, Release, Build;
};
// The texts before the first, second and third "." and the rest; an empty
// part is "x". When no dot is left, the parts still to come are "x" and the
// rest keeps what is left.
TVersionParts SplitVersion(std::string_view version);
// "2.5" of 2.5.1.40123; "x.x" without a version.
std::string GetMajorMinorVersion(const std::string& fileName);
std::string GetMajorVersion(const std::string& fileName);

}  // namespace qm::UVersionUtil

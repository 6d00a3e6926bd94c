/*
 * Fetches small texts over HTTP and prepares the pieces of URLs; the one-argument HttpGet lends a
 * client of its own to the other overload.
 */
#include "foundation/web/UWebUtil.h"

#include <cstdio>

#include "foundation/UFileUtil.h"
#include "platform/http/UHttpClient.h"

namespace qm::UWebUtil {

std::string HttpGet(const std::string& url) {
    THttpClient client;
    return HttpGet(url, client);
}

std::string HttpGet(const std::string& url, THttpClient& client) {
    std::string body;
    const THttpResponse response = client.Get(url, body);
    return response.StatusCode == 200 ? body : std::string();
}

std::string ExtractUrlFileName(std::string_view url) {
    return UFileUtil::ExtractFileName(url);
}

std::string UrlEncode(std::string_view value) {
    std::string out;
    for (const char c : value) {
        // Unsigned, since a negative char would widen to int and print as eight hex digits instead
        // of two.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += c;
        } else {
            // Room for "%", two digits and the terminator: a space becomes "%20".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        }
    }
    return out;
}

}  // namespace qm::UWebUtil

#pragma once
#include <string>
#include <string_view>

namespace qm {
class THttpClient;
}

namespace qm::UWebUtil {

// One GET with a new client: the body when the status is 200, else the empty
// text. Failures of the transfer and error statuses raise.
std::string HttpGet(const std::string& url);
// The same through the caller's client, which another thread may abort.
std::string HttpGet(const std::string& url, THttpClient& client);
// The part after the last "/", the whole text when there is none.
std::string ExtractUrlFileName(std::string_view url);
// Every byte outside A-Z a-z 0-9 - . _ ~ as %XX, for a query value.
std::string UrlEncode(std::string_view value);

}  // namespace qm::UWebUtil

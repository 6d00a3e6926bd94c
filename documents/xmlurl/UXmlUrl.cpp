/*
 * Loads a document over HTTP: the response body is collected in memory piece by piece, then loaded
 * from its start, while a client that cannot be made or a transfer that fails is logged and gives
 * 0.
 */
#include <exception>

#include "documents/xml/UXmlDocument.h"
#include "platform/http/UHttpClient.h"

namespace qm {

int64_t TXmlDocument::LoadFromUrl(const std::string& url) {
    std::unique_ptr<THttpClient> client;
    try {
        client = std::make_unique<THttpClient>();
    } catch (const std::exception&) {
        DebugOut(TxnDebugLevel::Error, "Unable to initialize the HTTP client");
        return 0;
    }
    client->SetUserAgent("xmldocument");
    TxnFastMemStream body;
    try {
        client->Get(url, [&body](const char* data, std::size_t size) {
            body.Write(data, static_cast<int64_t>(size));
        });
    } catch (const std::exception&) {
        // Only http and https are spoken, peers are verified, error statuses raise.
        DebugOut(TxnDebugLevel::Error, XmlFormat("Cannot open URL %s", url.c_str()));
        return 0;
    }
    // The writes left the position behind the last byte, so it goes back to the first before
    // loading.
    body.Seek(0, TxnSeekOrigin::Beginning);
    LoadFromStream(body);
    return body.Size();
}

}  // namespace qm

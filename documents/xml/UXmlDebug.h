#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

// Severity of a debug message of the XML document.
enum class TxnDebugLevel : int { Info = 0, Hint = 1, Warning = 2, Error = 3 };

class TxnDebugComponent;
using TxnDebugHandler =
    std::function<void(TxnDebugComponent& sender, TxnDebugLevel level, std::string_view text)>;

// A component that passes its debug messages up its owner chain to the first handler.
class TxnDebugComponent {
public:
    explicit TxnDebugComponent(TxnDebugComponent* owner = nullptr) : owner_(owner) {}
    virtual ~TxnDebugComponent() = default;
    TxnDebugComponent(const TxnDebugComponent&) = delete;
    TxnDebugComponent& operator=(const TxnDebugComponent&) = delete;

    TxnDebugComponent* Owner() const { return owner_; }
    // True when a message would reach a handler: callers skip formatting otherwise.
    bool HasDebugHandler() const;
    void DebugOut(TxnDebugLevel level, std::string_view text);

    TxnDebugHandler OnDebugMessage;

private:
    TxnDebugComponent* owner_;
};

// printf-style formatting of the debug texts.
std::string XmlFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qm

#pragma once
#include <exception>
#include <string>

namespace qm {

// The one exception base of the program: a UTF-8 message, nothing else.
class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
};

// The silent abort: unwinds without a report ("Operation aborted").
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// A text that does not read as the value asked for (a date, a number).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Input/output failures of files (open, create, write, close).
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// A session file whose settings cannot be run as they stand: the run stops
// before any work, as for bad parameters.
class EInvalidSession : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be opened: "Cannot open file "<name>". <reason>".
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace qm

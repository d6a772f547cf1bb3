// Errors that stop a stream run: a clear message for the user and the class
// that picks the tool's exit code (input and output failures both exit 3).
#pragma once

#include <stdexcept>
#include <string>

namespace tessivox::stream {

enum class ErrorKind { Input, Output };

class StreamError : public std::runtime_error {
public:
    StreamError(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    ErrorKind Kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

}  // namespace tessivox::stream

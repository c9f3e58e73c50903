// The framework's exception for its own errors: thrown by the resource
// lookups by id, carrying the resource manager's first recorded error.
#pragma once

#include <exception>
#include <string>

namespace Kesto {

/// The framework's exception for its own errors: thrown by the resource
/// lookups by id, carrying the resource manager's first recorded error.
class ResourceManagerException : public std::exception {
public:
    /// Carries `message`.
    explicit ResourceManagerException(std::string message) : what_(std::move(message)) {}
    /// The message.
    const char* what() const noexcept override { return what_.c_str(); }

    /// The message.
    std::string what_;
};

}  // namespace Kesto

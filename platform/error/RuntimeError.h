#pragma once
// The one exception type of the system: a runtime failure as the system reports it,
// with a number, a description and the source (the procedure that raised it, or that
// caught and raised it again).
#include <cstdint>
#include <stdexcept>
#include <string>

namespace relaydesk {

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(std::int32_t number, std::string description, std::string source)
        : std::runtime_error(description),
          number_(number),
          description_(std::move(description)),
          source_(std::move(source)) {}

    std::int32_t number() const { return number_; }
    const std::string& description() const { return description_; }
    const std::string& source() const { return source_; }

    // The same failure raised again by another procedure.
    RuntimeError raisedAgainBy(std::string source) const {
        return RuntimeError(number_, description_, std::move(source));
    }

private:
    std::int32_t number_;
    std::string description_;
    std::string source_;
};

}  // namespace relaydesk

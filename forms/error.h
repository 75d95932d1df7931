#pragma once
#include <stdexcept>
#include <string>

namespace forms {

// A run-time error of the platform: a refused property value, a failed file
// operation, an interpreter that cannot be started. It carries the message
// that the default handling shows.
class RuntimeError : public std::runtime_error {
 public:
  explicit RuntimeError(const std::string& message) : std::runtime_error(message) {}
};

// The texts of the errors the forms layer raises itself; the program has
// its own beside them.
namespace msg {
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kInvalidValue = "Invalid property value";
inline constexpr const char* kInvalidIndex = "Invalid property array index";
}  // namespace msg

}  // namespace forms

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

namespace msg {
inline constexpr const char* kPathNotFound = "Path not found";
inline constexpr const char* kInputPastEnd = "Input past end of file";
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kInvalidValue = "Invalid property value";
inline constexpr const char* kInvalidIndex = "Invalid property array index";
inline constexpr const char* kAccessError = "Path/File access error";
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kIllegalCall = "Illegal function call";
inline constexpr const char* kOutOfMemory = "Out of memory";
}  // namespace msg

// Ends the program with a status; thrown by end_program() and caught at main.
struct EndProgram {
  int status;
};

}  // namespace forms

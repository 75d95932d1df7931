#pragma once
// The program's run-time error texts. The error itself, and the texts of
// what the forms layer refuses (a property value, a folder), are the forms
// layer's (forms/error.h).
#include "forms/error.h"

namespace panel {
namespace msg {
inline constexpr const char* kInputPastEnd = "Input past end of file";
inline constexpr const char* kOverflow = "Overflow";
inline constexpr const char* kAccessError = "Path/File access error";
inline constexpr const char* kPermissionDenied = "Permission denied";
inline constexpr const char* kDiskFull = "Disk full";
inline constexpr const char* kIllegalCall = "Illegal function call";
inline constexpr const char* kOutOfMemory = "Out of memory";
}  // namespace msg
}  // namespace panel

// Any bytes as MERIDOCK.CFG: a record or one of the reader's four errors,
// and a record that can be saved comes back the same after a save.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "panel/errors.h"
#include "panel/settings.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "settings fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

bool defined_error(const std::string& m) {
  return m == panel::msg::kInputPastEnd || m == panel::msg::kOverflow ||
         m == forms::msg::kInvalidValue || m == forms::msg::kInvalidIndex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  panel::SettingsRecord record;
  try {
    record = panel::parse_settings(bytes);
    panel::check_settings(record);
  } catch (const forms::RuntimeError& e) {
    if (!defined_error(e.what())) fault("undefined error", e.what());
    return 0;
  }
  if (!panel::settings_save_refusal(record).empty()) return 0;
  const std::string saved = panel::format_settings(record);
  try {
    panel::SettingsRecord again = panel::parse_settings(saved);
    panel::check_settings(again);
    if (!(again == record)) fault("a saved record reads back differently:", saved);
  } catch (const forms::RuntimeError& e) {
    fault("a saved record does not read back:", std::string(e.what()) + " in " + saved);
  }
  return 0;
}

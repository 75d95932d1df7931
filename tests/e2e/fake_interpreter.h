#pragma once
// The command interpreter for GO end to end: COMSPEC names a script of the
// test that records what it was given and then runs it through a real
// /bin/sh, with a fake kormax on PATH that records the words it received.
#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>

#include "tests/support/pty_harness.h"
#include "tests/support/temp_dir.h"

namespace e2e {

using namespace support;

// Writes the fake interpreter and the fake renderer; returns the environment
// that points the panel at them.
inline std::map<std::string, std::optional<std::string>> fake_interpreter(const TempDir& dir) {
  mkdir(dir.file("bin").c_str(), 0755);
  const std::string d = dir.path();
  dir.write(
      "bin/kormax",
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + d + "/kormax.args'\n",
      true);
  dir.write("fakesh",
            "#!/bin/sh\n"
            "printf '%s' \"$1\" > '" +
                d +
                "/arg1'\n"
                "printf '%s' \"$2\" > '" +
                d +
                "/arg2'\n"
                "stty -a > '" +
                d +
                "/modes' 2>&1\n"
                "PATH='" +
                d + "/bin':\"$PATH\" exec /bin/sh -c \"$2\"\n",
            true);
  return {{"COMSPEC", dir.file("fakesh")}};
}

// The launch string of a line whose file name holds no blank: every run of
// non-blanks single-quoted, blanks kept.
inline std::string quoted(const std::string& line) {
  std::string out;
  bool in_word = false;
  for (char c : line) {
    if (c == ' ') {
      if (in_word) out += '\'';
      in_word = false;
    } else if (!in_word) {
      out += '\'';
      in_word = true;
    }
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  if (in_word) out += '\'';
  return out;
}

}  // namespace e2e

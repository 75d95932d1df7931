#pragma once
// One measured program: its process in a pseudo-terminal, its memory from
// /proc, its answers to each step timed and set against the encoder and
// the bound.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "bench/screen_model.h"

namespace bench {

struct Key {
  enum Kind {
    Tab,
    BackTab,
    Enter,
    Escape,
    Backspace,
    Left,
    Right,
    Up,
    Down,
    End,
    PageDown,
    PageUp,
    Text
  } kind;
  std::string text;
  int times = 1;
};

// One write to the program. A step with a label is measured; one without
// only brings the program where the next measured step starts.
struct Step {
  Step(std::string l, std::vector<Key> k, std::string a = {}, double first_wait = 300)
      : label(std::move(l)), keys(std::move(k)), action(std::move(a)), first_wait_ms(first_wait) {}
  std::string label;
  std::vector<Key> keys;
  std::string action;          // what the step does in this program, for the tables
  double first_wait_ms = 300;  // for the first byte of the answer
  double quiet_ms = 40;        // silence that ends an unmeasured answer
  bool until_exit = false;     // measured to the moment the program has gone
  // Keys that take the step back. With them the step's CPU is measured
  // cpu_repeats times over, the step and these by turns, each after the same
  // quiet, and its figure is their median: one key's CPU is mostly the
  // kernel's wake from idle, which moves from key to key.
  std::vector<Key> undo;
};

struct Program {
  Program(std::string n, std::vector<std::string> a, std::vector<Step> s,
          std::vector<std::string> r, std::string c = {})
      : name(std::move(n)),
        argv(std::move(a)),
        steps(std::move(s)),
        ready(std::move(r)),
        cwd(std::move(c)) {}
  std::string name;
  std::vector<std::string> argv;
  std::vector<Step> steps;
  // Texts that are all on the screen once the first frame is complete; none:
  // the floor's echo program, which draws nothing.
  std::vector<std::string> ready;
  std::string cwd;  // under the scratch folder; empty: the scratch folder
  std::string term = "xterm-256color";
  bool memory = true;  // sampled (not for the floor)
  // The size the kernel tells the program (0 by 0: one it cannot tell); the
  // emulator stays 80x25 and drops what falls past it, so the bytes of such
  // a run are not set against greedy encodings.
  int rows = kRows, cols = kCols;
  std::vector<std::string> env;  // entries added to the environment
  // An address-space limit in MB, 0 for none: a program that would fill
  // gigabytes at a huge size fails instead of taking the machine's memory.
  long limit_mb = 0;
  bool at_80x25() const { return rows == kRows && cols == kCols; }
};

struct Memory {
  long hwm_kb = 0, pss_kb = 0, private_kb = 0, dirty_kb = 0;  // each its own peak
};

struct Measure {
  std::string label;
  std::size_t bytes = 0;
  std::size_t ideal = 0;
  int bound = -1;  // -1: the screen scrolled, which no bound here covers
  double ms_last = 0;
  double cpu_ms = -1;       // user and system time of the whole process, for an exit
  double step_cpu_ms = -1;  // time the program ran on a CPU for this step
  bool answered = false;
};

struct SessionResult {
  std::vector<Measure> measures;  // the first frame first
  Memory memory;
  int encoder_mismatches = 0;
  std::string problem;
};

struct Options {
  std::string meridock;
  std::string out;
  int runs = 7;
  double first_quiet_ms = 100;  // after the expected screen is there
  double key_quiet_ms = 100;
  int cpu_repeats = 5;       // of a step with undo keys
  int escape_delay_ms = 10;  // the panel's; given to the peers as ESCDELAY
  std::string scratch;
  std::string trace;  // a file for every answer's bytes in the first run, made readable
  std::vector<int> folders = {10, 100000, 300000};
  std::vector<std::string> only;  // run only the programs whose names hold one of these
  int long_text = 20000, short_text = 300;
};

SessionResult run_session(const Program& prog, const Options& opt, bool trace);

}  // namespace bench

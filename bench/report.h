/*
 * Gathers the results of repeated benchmark sessions, one slot a run, so that figures can be
 * compared round by round. Results::runs has to be set first; add then files the measures of one
 * session under program and label, and its memory peaks under the program. A missing value is NaN
 * rather than left out, so a slot's index stays the run number. find and mem look a series up
 * afterwards and give null for a name that has none.
 */
#pragma once
// The figures over the runs (medians, ranges, ratios) and the report that
// holds them.
#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "bench/session.h"

namespace bench {

// NaN is unequal even to itself, so a missing slot has to be found with std::isnan, not with ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Round by round, a over b where both are there.
std::vector<double> paired(const std::vector<double>& a, const std::vector<double>& b);

// Every measure of one program and label, one slot a run (NaN where missing).
struct Series {
  std::vector<double> bytes, ideal, bound, ms_last, cpu_ms, step_cpu_ms;
  int unanswered = 0;
  std::string action;
  std::vector<double> ratio_ideal() const { return paired(bytes, ideal); }
  std::vector<double> ratio_bound() const { return paired(bytes, bound); }
};

struct MemorySeries {
  std::vector<double> hwm, pss, priv, dirty;
};

struct Results {
  int runs = 0;
  std::map<std::string, std::map<std::string, Series>> by_program;
  std::map<std::string, MemorySeries> memory;
  std::vector<std::string> order;  // program names in run order
  std::map<std::string, std::vector<std::string>> labels;
  int mismatches = 0;
  std::vector<std::string> problems;

  void add(const Program& prog, int run, const SessionResult& r) {
    const std::string& name = prog.name;
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    // runs must be set by now and run must lie in 0 to runs - 1. With runs = 5 and run = 2, the
    // first call leaves NaN, NaN, x, NaN, NaN; later calls keep the length and fill their own
    // slot.
    auto slot = [run, this](std::vector<double>& v, double x) {
      v.resize(static_cast<std::size_t>(runs), kNone);
      v[static_cast<std::size_t>(run)] = x;
    };
    for (const Measure& m : r.measures) {
      // Keeps labels in the order they first appeared, which the inner map of by_program, sorted
      // by label, would lose.
      auto& l = labels[name];
      if (std::find(l.begin(), l.end(), m.label) == l.end()) l.push_back(m.label);
      Series& s = by_program[name][m.label];
      for (const Step& st : prog.steps)
        if (st.label == m.label) s.action = st.action;
      slot(s.bytes, static_cast<double>(m.bytes));
      slot(s.ideal, m.ideal > 0 ? static_cast<double>(m.ideal) : kNone);
      // run_session sets a bound of -1 when lines moved on the screen; it becomes a missing slot
      // here.
      slot(s.bound, m.bound > 0 ? static_cast<double>(m.bound) : kNone);
      slot(s.ms_last, m.answered ? m.ms_last : kNone);
      slot(s.cpu_ms, m.cpu_ms >= 0 ? m.cpu_ms : kNone);
      slot(s.step_cpu_ms, m.step_cpu_ms >= 0 ? m.step_cpu_ms : kNone);
      if (!m.answered) ++s.unanswered;
    }
    if (prog.memory && r.memory.hwm_kb > 0) {
      MemorySeries& ms = memory[name];
      slot(ms.hwm, static_cast<double>(r.memory.hwm_kb));
      slot(ms.pss, r.memory.pss_kb > 0 ? static_cast<double>(r.memory.pss_kb) : kNone);
      slot(ms.priv, r.memory.private_kb > 0 ? static_cast<double>(r.memory.private_kb) : kNone);
      slot(ms.dirty, r.memory.dirty_kb > 0 ? static_cast<double>(r.memory.dirty_kb) : kNone);
    }
    mismatches += r.encoder_mismatches;
    const std::string problem = name + ": " + r.problem;
    if (!r.problem.empty() &&
        std::find(problems.begin(), problems.end(), problem) == problems.end())
      problems.push_back(problem);
  }
  // The pointer stays valid through later calls of add, since std::map does not move its nodes.
  const Series* find(const std::string& prog, const std::string& label) const {
    auto p = by_program.find(prog);
    if (p == by_program.end()) return nullptr;
    auto l = p->second.find(label);
    return l == p->second.end() ? nullptr : &l->second;
  }
  const MemorySeries* mem(const std::string& prog) const {
    auto m = memory.find(prog);
    return m == memory.end() ? nullptr : &m->second;
  }
};

struct FolderRun {
  int files;
  long name_bytes;
  std::string panel, dialog;       // program names
  int reads_at_start = -1;         // -1: not counted
  char letter = 'a', other = 'b';  // typed in the type-ahead steps
};

std::string report(const Results& res, const Options& opt, const std::vector<FolderRun>& folders);

}  // namespace bench

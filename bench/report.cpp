/*
 * Condenses the figures of all rounds into one Markdown text: a run of tables by subject, then a
 * list of targets, each marked met or not. report() looks up a series by program name and step
 * name, the small helpers reduce it to min, median and max and format it, and a series that was
 * not found costs a dash, a row or a target. What the tables look up or work out on the way (the
 * floor's time, the CPU rows, the per-name growth, the base series) is kept and judged again at
 * the end, so the target section has to stay last. The names are plain strings that must match
 * those the programs and steps were recorded under.
 */
#include "bench/report.h"

#include <signal.h>
#include <sys/utsname.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "bench/encoder.h"
#include "bench/workloads.h"

namespace bench {

// Round by round, a over b where both are there.
std::vector<double> paired(const std::vector<double>& a, const std::vector<double>& b) {
  // Index i stands for round i in both inputs and in the result, so a round that lacks a figure,
  // or has b at zero or below, gets kNone and is not dropped. With a = {6, 9} and b = {3, 0} the
  // result is {2, kNone}. Rounds beyond the shorter input are cut off.
  std::vector<double> out;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    out.push_back(!std::isnan(a[i]) && !std::isnan(b[i]) && b[i] > 0 ? a[i] / b[i] : kNone);
  return out;
}

// ============================================================== statistics

namespace {

// One line that names the machine the figures belong to, since times and CPU figures from two
// machines do not compare. The CPU stays "unknown" when /proc/cpuinfo cannot be read or has no
// model name line.
std::string machine() {
  std::string cpu = "unknown";
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("model name", 0) == 0) {
      // The value follows the colon and one space, hence + 2. The file repeats the line for each
      // CPU, so the first one is enough.
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  // Zeroed first, so that the fields read below are empty strings even if uname fails.
  utsname u{};
  uname(&u);
  return "nproc " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + ", CPU \"" + cpu +
         "\", kernel " + u.sysname + " " + u.release;
}

// All zeros with n == 0 means no values at all, which looks the same as a measured zero unless n
// is checked. A caller that divides by a median or holds it to an upper limit has to look at n
// first.
struct Stats {
  double min = 0, median = 0, max = 0;
  int n = 0;
};

// Over the values that are there (NaN: that run had none).
Stats stats(const std::vector<double>& all) {
  // The missing values go before the sort: NaN compares false with everything, which breaks the
  // ordering std::sort relies on.
  std::vector<double> v;
  for (double x : all)
    if (!std::isnan(x)) v.push_back(x);
  Stats s;
  s.n = static_cast<int>(v.size());
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  const std::size_t m = v.size() / 2;
  // With an even count the median is the mean of the middle two: {1, 2, 4, 10} has m = 2 and gives
  // (2 + 4) / 2 = 3.
  s.median = v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  return s;
}

}  // namespace

namespace {

// The precision is passed as an argument through the * in the format, so one helper serves whole
// bytes and fractions of a millisecond alike.
std::string fmt(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Median first, then the spread in brackets, and a single figure when all rounds agree: {120, 120,
// 131} becomes "120 (120-131)", {120, 120} just "120".
std::string range(const std::vector<double>& v, int decimals) {
  const Stats s = stats(v);
  if (s.n == 0) return "-";
  if (s.min == s.max) return fmt(s.median, decimals);
  return fmt(s.median, decimals) + " (" + fmt(s.min, decimals) + "-" + fmt(s.max, decimals) + ")";
}

// Keeps about three significant digits for common times: 9.5 prints as 9.50, 12.34 as 12.3.
int time_decimals(double v) {
  return v < 10 ? 2 : 1;
}

// Whole kilobytes as min / median / max. Unlike range() it prints all three even when they are
// equal, as the memory tables' columns expect.
std::string kb(const std::vector<double>& v) {
  const Stats s = stats(v);
  if (s.n == 0) return "-";
  return fmt(s.min, 0) + " / " + fmt(s.median, 0) + " / " + fmt(s.max, 0);
}

// Says "no answer" where the other helpers print a dash: the step was recorded, but no round gave
// a time for it.
std::string times(const std::vector<double>& v) {
  const Stats s = stats(v);
  if (s.n == 0) return "no answer";
  // The median picks the precision for all three figures, so min and max in one cell line up even
  // when they fall on either side of 10.
  const int d = time_decimals(s.median);
  return fmt(s.min, d) + " / " + fmt(s.median, d) + " / " + fmt(s.max, d);
}

// "median of a / median of b", then the paired rounds' min / median / max.
std::string ratios(const std::vector<double>& a, const std::vector<double>& b) {
  // The returned text fills two table cells, with the column separator inside it. A caller with
  // nothing to compare writes "- | -" to keep the column count, and one that wants the first cell
  // alone cuts the text at " |".
  const Stats sa = stats(a), sb = stats(b);
  if (sa.n == 0 || sb.n == 0 || sb.median <= 0) return "- | -";
  // The two cells can disagree, which is why both are shown. For a = {2, 9, 4} and b = {1, 3, 8}
  // the medians give 4 / 3 = 1.33x, while the rounds give 2, 3 and 0.5, printed as 0.50 / 2.00 /
  // 3.00.
  const Stats p = stats(paired(a, b));
  return fmt(sa.median / sb.median, 2) + "x | " +
         (p.n ? fmt(p.min, 2) + " / " + fmt(p.median, 2) + " / " + fmt(p.max, 2) : "-");
}

// Expects ratios already taken round by round, so the result is the median of ratios and not the
// ratio of two medians.
std::string ratio_median(const std::vector<double>& v) {
  const Stats s = stats(v);
  return s.n ? fmt(s.median, 2) : "-";
}

// One row of the target table. The figure and limit are finished text, while met is decided from
// the unrounded numbers: a ratio of 1.104 prints as 1.10x and still misses a limit of 1.10x.
struct Verdict {
  std::string target, figure, limit;
  bool met;
};

}  // namespace

// The folders are used in the order given: the first is the base for growth and for the Down
// limit, the last is the one the large-folder targets judge. The pointers taken from res below
// stay valid because res is const here and outlives the call.
std::string report(const Results& res, const Options& opt, const std::vector<FolderRun>& folders) {
  std::ostringstream o;
  const std::string panel = "meridock";
  // These are both the row order and the lookup keys. A label that matches no recorded step simply
  // yields no row and no target.
  const std::vector<std::string> key_labels = {"Tab",      "letter", "Down",
                                               "PageDown", "End",    "Escape"};
  // Tells the plain programs from the variants by name alone: "meridock, TERM=vt100", "meridock
  // (EXIT)" and "meridock at ..." all fail, and are reported in sections of their own. "floor
  // (echo)" fails too because of its bracket, so its row is written separately. A new variant
  // needs one of these marks in its name to stay out of the general tables.
  auto is_small = [](const std::string& prog) {
    return prog.find(", ") == std::string::npos && prog.find("(") == std::string::npos &&
           prog.find(" at ") == std::string::npos;
  };
  o << "Machine: " << machine() << "  \n";
  o << "Runs: " << opt.runs << " rounds, every program once a round in the same order; times in"
    << " ms as min / median / max; bytes as median (min-max). greedy = bytes of our greedy"
    << " encoding of the same screen change (it follows the frame writer's plan); bound = the"
    << " independent lower bound (changed cells, cheapest moves into their runs, colours"
    << " needed). Ratios: of the medians, then min / median / max of the same ratio taken"
    << " round by round. Peers run with ESCDELAY=" << opt.escape_delay_ms
    << ", the panel's own escape delay.\n\n";

  // The base of the "vs meridock" column and of the first targets. It is null when the panel was
  // not among the programs run, and both comparison cells then hold dashes.
  const Series* pf = res.find(panel, "first frame");
  o << "### First frame (until every expected text is on the screen, then 100 ms quiet)\n\n";
  o << "| program | bytes | greedy | bytes / greedy | bound | bytes / bound | ms to last byte |"
    << " vs meridock | paired |\n";
  o << "|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
  for (const std::string& prog : res.order) {
    const Series* s = res.find(prog, "first frame");
    if (!s || !is_small(prog)) continue;
    o << "| " << prog << " | " << range(s->bytes, 0) << " | " << range(s->ideal, 0) << " | "
      << ratio_median(s->ratio_ideal()) << " | " << range(s->bound, 0) << " | "
      << ratio_median(s->ratio_bound()) << " | " << times(s->ms_last) << " | "
      << (pf ? ratios(s->ms_last, pf->ms_last) : "- | -") << " |\n";
  }

  o << "\n### Keys\n\n";
  o << "| program | key | action | bytes | greedy | bytes / greedy | bound | bytes / bound |"
    << " ms to last byte | vs meridock | paired | vs floor |\n";
  o << "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---|---:|\n";
  const Series* floor = res.find("floor (echo)", "round trip");
  // Zero stands for no floor, whether the echo program was left out or never gave a time. It
  // blanks the "vs floor" cells and also switches off the median time targets for keys further
  // down.
  const double floor_ms = floor ? stats(floor->ms_last).median : 0;
  for (const std::string& prog : res.order) {
    if (!is_small(prog) || prog == "floor (echo)") continue;
    for (const std::string& k : key_labels) {
      const Series* s = res.find(prog, k);
      if (!s) continue;
      const Series* ps = res.find(panel, k);
      // Needed for the last cell, a plain multiple of the floor's median: 0.30 ms over a floor of
      // 0.12 ms prints as 2.5x.
      const Stats st = stats(s->ms_last);
      o << "| " << prog << " | " << k << " | " << s->action << " | " << range(s->bytes, 0) << " | "
        << range(s->ideal, 0) << " | " << ratio_median(s->ratio_ideal()) << " | "
        << range(s->bound, 0) << " | " << ratio_median(s->ratio_bound()) << " | "
        << times(s->ms_last) << " | " << (ps ? ratios(s->ms_last, ps->ms_last) : "- | -") << " | "
        << (floor_ms > 0 && st.n ? fmt(st.median / floor_ms, 1) + "x" : "-") << " |\n";
    }
  }
  // Written by hand to fill the same twelve columns. The greedy, bound and panel cells have no
  // meaning for an echo, and against itself it is 1.0x by definition.
  if (floor)
    o << "| floor (echo) | one byte | written back | " << range(floor->bytes, 0)
      << " | - | - | - | - | " << times(floor->ms_last) << " | - | - | 1.0x |\n";

  // CPU per key, each of the panel's set against the peers' keys that do the
  // same kind of thing, and held to the cheapest of them.
  struct Comparable {
    std::string label;                                       // the panel's step
    std::vector<std::pair<std::string, std::string>> peers;  // program, step
  };
  // Pairs each panel key with peer keys by program and step name. End and Escape have no entry
  // here, so they get no CPU row and no CPU target.
  std::vector<Comparable> comparables = {
      {"Tab",
       {{"whiptail --checklist", "Tab"}, {"dialog --form", "Tab"}, {"dialog --checklist", "Tab"}}},
      {"letter", {{"dialog --form", "letter"}}},
      {"Down",
       {{"whiptail --checklist", "Down"},
        {"dialog --form", "Down"},
        {"dialog --checklist", "Down"}}},
      {"PageDown", {{"whiptail --checklist", "PageDown"}, {"dialog --checklist", "PageDown"}}},
  };
  // Holds pointers to both series, not figures, so the table can format them and the targets can
  // judge them later. A row is added only when both were found, so neither pointer is null.
  struct CpuRow {
    std::string key, action, peer, peer_action;
    const Series *mine, *theirs;
  };
  std::vector<CpuRow> cpu_rows;
  // Returns the peer series with the lowest median CPU, or null when none qualifies, and writes
  // *which only when it returns one. Medians of 0.40, 0.31 and 0.55 ms select the second; on a tie
  // the earlier entry stays because the comparison is strict.
  auto cheapest = [&res](const std::vector<std::pair<std::string, std::string>>& peers,
                         std::pair<std::string, std::string>* which) -> const Series* {
    const Series* best = nullptr;
    for (const auto& pk : peers) {
      const Series* s = res.find(pk.first, pk.second);
      // A series without CPU figures has a median of 0 and would win every comparison, so it is
      // passed over here, as is a peer that left a key unanswered.
      if (!s || stats(s->step_cpu_ms).n == 0 || s->unanswered > 0) continue;
      if (!best || stats(s->step_cpu_ms).median < stats(best->step_cpu_ms).median) {
        best = s;
        *which = pk;
      }
    }
    return best;
  };
  for (const Comparable& c : comparables) {
    const Series* mine = res.find(panel, c.label);
    std::pair<std::string, std::string> which;
    // Chosen by the median over all rounds, so one peer is used for the whole row and the paired
    // ratios compare the same two programs in each round.
    const Series* theirs = cheapest(c.peers, &which);
    if (mine && theirs)
      cpu_rows.push_back({c.label, mine->action, which.first, theirs->action, mine, theirs});
  }
  if (!folders.empty()) {
    // The last folder in the list. The file list's Tab joins the CPU rows for this size alone.
    const FolderRun& big = folders.back();
    const Series* mine = res.find(big.panel, "Tab into list");
    const Series* theirs = res.find(big.dialog, "Tab into list");
    if (mine && theirs)
      cpu_rows.push_back({"Tab into list, " + count(big.files) + " files", mine->action,
                          big.dialog.substr(0, big.dialog.find(',')), theirs->action, mine,
                          theirs});
  }
  // Milliseconds to microseconds for display, on a copy since the series is shared: 0.35 becomes
  // 350. NaN stays NaN, so rounds without a figure are still left out. The ratios take the raw
  // milliseconds, as the factor cancels.
  auto us = [](const std::vector<double>& ms) {
    std::vector<double> v = ms;
    for (double& x : v) x *= 1000;
    return v;
  };
  o << "\n### CPU per key: the panel against the cheapest peer key of the same kind\n\n"
    << "The program's time on a CPU (the scheduler's count, user and system) from the key's"
    << " write to the end of its answer, in µs, each round's figure the median of five such"
    << " keys (the key and one that takes it back by turns, each after the same quiet); each"
    << " panel key is held to the cheapest of the peers' keys named beside it, in the same"
    << " rounds.\n\n"
    << "| key | meridock: action | CPU µs | peer | peer's action | CPU µs | meridock vs peer |"
    << " paired |\n|---|---|---:|---|---|---:|---:|---|\n";
  for (const CpuRow& r : cpu_rows)
    o << "| " << r.key << " | " << r.action << " | " << times(us(r.mine->step_cpu_ms)) << " | "
      << r.peer << " | " << r.peer_action << " | " << times(us(r.theirs->step_cpu_ms)) << " | "
      << ratios(r.mine->step_cpu_ms, r.theirs->step_cpu_ms) << " |\n";

  o << "\n### Burst: 20 keys in one write (a file name typed into Text3)\n\n";
  // Looked up outside the if because the burst target needs it again. Without it the section is
  // only its heading.
  const Series* burst = res.find(panel, "burst");
  if (burst) {
    o << "| program | bytes | net change (greedy) | bytes / greedy | bound | bytes / bound |"
      << " ms to last byte |\n";
    o << "|---|---:|---:|---:|---:|---:|---:|\n";
    o << "| meridock | " << range(burst->bytes, 0) << " | " << range(burst->ideal, 0) << " | "
      << ratio_median(burst->ratio_ideal()) << " | " << range(burst->bound, 0) << " | "
      << ratio_median(burst->ratio_bound()) << " | " << times(burst->ms_last) << " |\n";
  }

  o << "\n### Leaving: from the key to the process gone (reaped)\n\n";
  o << "| program | action | ms | CPU ms of the whole process (user + system) | ms vs meridock |"
    << " paired |\n|---|---|---:|---:|---:|---|\n";
  // The base for leaving is the panel's separate EXIT program, not the plain panel, and its CPU
  // figure is judged among the targets as well.
  const Series* pexit = res.find("meridock (EXIT)", "leave");
  for (const std::string& prog : res.order) {
    const Series* s = res.find(prog, "leave");
    if (!s) continue;
    o << "| " << prog << " | " << s->action << " | " << times(s->ms_last) << " | "
      << times(s->cpu_ms) << " | " << (pexit ? ratios(s->ms_last, pexit->ms_last) : "- | -")
      << " |\n";
  }

  o << "\n### Peak memory, KB (sampled every 2 ms while the program runs; each figure its own"
    << " peak)\n\n";
  o << "| program | VmHWM | PSS | private | of it dirty | VmHWM vs meridock | paired |"
    << " PSS vs meridock | private vs meridock |\n|---|---:|---:|---:|---:|---:|---|---:|---:|\n";
  // Base of the three comparison columns here and of the peak memory targets below.
  const MemorySeries* pm = res.mem(panel);
  for (const std::string& prog : res.order) {
    const MemorySeries* m = res.mem(prog);
    if (!m || !is_small(prog)) continue;
    // PSS and private memory have one comparison column each, so the pair from ratios() is cut at
    // its separator: "0.85x | 0.80 / 0.85 / 0.91" leaves "0.85x". The expression calls ratios()
    // twice, once for the text and once to find the cut.
    o << "| " << prog << " | " << kb(m->hwm) << " | " << kb(m->pss) << " | " << kb(m->priv) << " | "
      << kb(m->dirty) << " | " << (pm ? ratios(m->hwm, pm->hwm) : "- | -") << " | "
      << (pm ? ratios(m->pss, pm->pss).substr(0, ratios(m->pss, pm->pss).find(" |")) : "-") << " | "
      << (pm ? ratios(m->priv, pm->priv).substr(0, ratios(m->priv, pm->priv).find(" |")) : "-")
      << " |\n";
  }

  o << "\n### Samples folder at scale: the settings file names a folder of N files (names of 5"
    << " to 79 characters, mixed case), restored at start-up\n\n";
  o << "| files | names' bytes | meridock first frame ms | dialog --fselect first frame ms |"
    << " meridock vs dialog | paired | Tab into File1 until drawn, ms | dialog's Tab into its"
    << " file list, ms | Tab vs dialog's Tab | paired |\n"
    << "|---:|---:|---:|---:|---:|---|---:|---:|---:|---|\n";
  for (const FolderRun& f : folders) {
    // Only the panel's first frame is required for a row. The dialog and Tab series may each be
    // absent and leave dashes, so the table still works where dialog is not installed.
    const Series* a = res.find(f.panel, "first frame");
    const Series* d = res.find(f.dialog, "first frame");
    const Series* t = res.find(f.panel, "Tab into list");
    const Series* dt = res.find(f.dialog, "Tab into list");
    if (!a) continue;
    o << "| " << count(f.files) << " | " << count(f.name_bytes) << " | " << times(a->ms_last)
      << " | " << (d ? times(d->ms_last) : "-") << " | "
      << (d ? ratios(a->ms_last, d->ms_last) : "- | -") << " | " << (t ? times(t->ms_last) : "-")
      << " | " << (dt ? times(dt->ms_last) : "-") << " | "
      << (t && dt ? ratios(t->ms_last, dt->ms_last) : "- | -") << " |\n";
  }
  o << "\n| files | program | VmHWM KB | PSS KB | private KB | of it dirty | VmHWM vs dialog |"
    << " paired | PSS vs dialog | private vs dialog "
       "|\n|---:|---|---:|---:|---:|---:|---:|---|---:|---:|\n";
  for (const FolderRun& f : folders) {
    // dialog is the base for both rows of a folder, so its own row reads 1.00x.
    const MemorySeries* d = res.mem(f.dialog);
    for (const std::string& prog : {f.panel, f.dialog}) {
      const MemorySeries* m = res.mem(prog);
      if (!m) continue;
      // Keeps the ratio of medians and drops the paired cell, for columns that have no room for
      // the second.
      auto first = [](const std::string& r) { return r.substr(0, r.find(" |")); };
      o << "| " << count(f.files) << " | " << prog.substr(0, prog.find(',')) << " | " << kb(m->hwm)
        << " | " << kb(m->pss) << " | " << kb(m->priv) << " | " << kb(m->dirty) << " | "
        << (d ? ratios(m->hwm, d->hwm) : "- | -") << " | "
        << (d ? first(ratios(m->pss, d->pss)) : "-") << " | "
        << (d ? first(ratios(m->priv, d->priv)) : "-") << " |\n";
    }
  }
  // Memory a listed name costs: the growth over the smallest folder, per name.
  const FolderRun* smallest = folders.empty() ? nullptr : &folders.front();
  // Filled while the growth table is written and added to the targets much later, so that the
  // figure is worked out once.
  std::vector<Verdict> per_name;
  if (smallest && res.mem(smallest->panel)) {
    o << "\n| files | meridock VmHWM growth per name, bytes | private growth per name, bytes |"
      << " bytes of a name, mean | VmHWM growth / name bytes | private growth / name bytes |\n"
      << "|---:|---:|---:|---:|---:|---:|\n";
    const MemorySeries* base = res.mem(smallest->panel);
    for (const FolderRun& f : folders) {
      // The base is recognised by its address, which works because f refers to the element inside
      // folders and not to a copy.
      if (&f == smallest || !res.mem(f.panel)) continue;
      const MemorySeries* m = res.mem(f.panel);
      // Taking differences from the smallest folder cancels the program's fixed memory. Say 10
      // files peak at 5,000 KB and 10,010 files at 6,000 KB: 1,000 * 1024 / 10,000 = 102.4 bytes
      // for each added name. With added names of 42 bytes on average that is 2.44x, over the limit
      // of 2x. The two counts must differ, since names is the divisor.
      const double names = f.files - smallest->files;
      const double name_bytes = static_cast<double>(f.name_bytes - smallest->name_bytes) / names;
      const double hwm = (stats(m->hwm).median - stats(base->hwm).median) * 1024 / names;
      const double priv = (stats(m->priv).median - stats(base->priv).median) * 1024 / names;
      o << "| " << count(f.files) << " | " << fmt(hwm, 1) << " | " << fmt(priv, 1) << " | "
        << fmt(name_bytes, 1) << " | " << fmt(hwm / name_bytes, 2) << "x | "
        << fmt(priv / name_bytes, 2) << "x |\n";
      // All sizes are shown in the table, but only the last one is held to the limit.
      if (&f == &folders.back())
        per_name.push_back({count(f.files) + " files: peak memory (VmHWM) per listed name",
                            fmt(hwm / name_bytes, 2) + "x the name's bytes", "2x",
                            hwm / name_bytes <= 2});
    }
  }
  o << "\n| files | step | action | bytes | greedy | bound | ms "
       "|\n|---:|---|---|---:|---:|---:|---:|\n";
  for (const FolderRun& f : folders)
    for (const char* k : {"Tab into list", "Down in list", "End in list"})
      if (const Series* s = res.find(f.panel, k))
        o << "| " << count(f.files) << " | " << k << " | " << s->action << " | "
          << range(s->bytes, 0) << " | " << range(s->ideal, 0) << " | " << range(s->bound, 0)
          << " | " << times(s->ms_last) << " |\n";

  // A key's CPU from a burst's, in microseconds.
  auto per_key_us = [](const std::vector<double>& burst_ms) {
    // Multiplying first keeps the arithmetic in double, so the division by the key count keeps its
    // fraction. If a burst had 100 keys, 4 ms would come out as 40 µs a key.
    std::vector<double> v = burst_ms;
    for (double& x : v) x = x * 1000 / kBurstKeys;
    return v;
  };
  o << "\n### Type-ahead against an arrow key in the file list\n\n"
    << "The letter begins two names or more; typed again it goes to the next of them, a row"
    << " down, as Down goes, so the single keys make the same change on the screen. CPU: the"
    << " program's time on a CPU (the scheduler's count) over " << count(kBurstKeys)
    << " keys in one write, per key: Down; the letter again; and jumps, the letter and a second"
    << " one by turns, each a new prefix that searches the whole list, counted with the Left"
    << " that ends it.\n\n";
  o << "| files | letters | Down bytes | greedy | bytes / greedy | letter bytes | greedy |"
    << " bytes / greedy | Down ms | letter ms | Down: CPU µs per key | letter: CPU µs per key |"
    << " letter / Down | paired | jump and Left: CPU µs | jump / Down | paired |\n"
    << "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|---:|---|\n";
  for (const FolderRun& f : folders) {
    const Series* d = res.find(f.panel, "Down in list");
    const Series* l = res.find(f.panel, "letter in list");
    const Series* db = res.find(f.panel, "Down burst");
    const Series* lb = res.find(f.panel, "letter burst");
    const Series* jb = res.find(f.panel, "jump burst");
    // A row compares all five series, so one missing step drops the folder's whole row.
    if (!d || !l || !db || !lb || !jb) continue;
    // The ratios at the end use whole bursts: each burst is divided by the same kBurstKeys, so the
    // ratio per key is the same number.
    o << "| " << count(f.files) << " | " << f.letter << ", " << f.other << " | "
      << range(d->bytes, 0) << " | " << range(d->ideal, 0) << " | "
      << ratio_median(d->ratio_ideal()) << " | " << range(l->bytes, 0) << " | "
      << range(l->ideal, 0) << " | " << ratio_median(l->ratio_ideal()) << " | " << times(d->ms_last)
      << " | " << times(l->ms_last) << " | " << times(per_key_us(db->step_cpu_ms)) << " | "
      << times(per_key_us(lb->step_cpu_ms)) << " | " << ratios(lb->step_cpu_ms, db->step_cpu_ms)
      << " | " << times(per_key_us(jb->step_cpu_ms)) << " | "
      << ratios(jb->step_cpu_ms, db->step_cpu_ms) << " |\n";
  }

  // These rebuild the program names the text runs were recorded under, with the bare digits of
  // to_string and not the count() form used in the headings. If the two spellings drift apart, the
  // rows and their targets disappear without an error.
  const std::string short_text = "meridock, text of " + std::to_string(opt.short_text);
  const std::string long_text = "meridock, text of " + std::to_string(opt.long_text);
  const std::vector<std::string> text_keys = {"Backspace", "x, Backspace x1000", "Left",
                                              "Left, Right x1000"};
  o << "\n### Long text in Text3: keys at the end of " << count(opt.short_text) << " and of "
    << count(opt.long_text) << " characters\n\n";
  o << "| key | action | " << count(opt.short_text) << ": ms | bytes | " << count(opt.long_text)
    << ": ms | bytes | long vs short | paired |\n|---|---|---:|---:|---:|---:|---:|---|\n";
  for (const std::string& k : text_keys) {
    const Series* a = res.find(short_text, k);
    const Series* b = res.find(long_text, k);
    if (!a || !b) continue;
    // The ratio is long over short, so about 1x means a key's cost does not grow with the text in
    // front of it.
    o << "| " << k << " | " << a->action << " | " << times(a->ms_last) << " | "
      << range(a->bytes, 0) << " | " << times(b->ms_last) << " | " << range(b->bytes, 0) << " | "
      << ratios(b->ms_last, a->ms_last) << " |\n";
  }

  o << "\n### Other terminal types: the panel's bytes against what each type offers\n\n"
    << "| TERM | what the greedy encoding may use | first frame bytes | greedy | bytes / greedy |"
    << " bound | bytes / bound | Tab bytes | greedy | bytes / greedy | letter bytes | greedy |"
    << " bytes / greedy |\n"
    << "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  std::vector<std::string> terms = {"xterm-256color"};
  for (const std::string& t : kOtherTerms) terms.push_back(t);
  // xterm-256color is the type the ordinary panel run already uses, so it is read from there. The
  // other types have runs of their own under a longer name.
  auto term_program = [&panel](const std::string& t) {
    return t == "xterm-256color" ? panel : "meridock, TERM=" + t;
  };
  for (const std::string& t : terms) {
    const Series* f = res.find(term_program(t), "first frame");
    const Series* tab = res.find(term_program(t), "Tab");
    const Series* l = res.find(term_program(t), "letter");
    if (!f || !l || !tab) continue;
    // The same capabilities that limit the greedy encoder are spelled out in the row, so a reader
    // can see why the greedy count differs between types.
    const Caps c = caps_for(t);
    std::string uses = "cursor moves, SGR, EL, ED";
    if (c.rep) uses += ", REP";
    if (c.ech) uses += ", ECH";
    if (c.bce) uses += ", bce";
    if (c.acs) uses += ", ESC ( 0";
    if (c.shift) uses += ", SO/SI after ESC ) 0";
    // Decided by the type's name, unlike the notes around it, which follow a flag in Caps.
    if (t == "vt100") uses += "; no colours: bold and reverse video";
    if (!c.bright) uses += "; bright colours by index (38;5;n)";
    o << "| " << t << " | " << uses << " | " << range(f->bytes, 0) << " | " << range(f->ideal, 0)
      << " | " << ratio_median(f->ratio_ideal()) << " | " << range(f->bound, 0) << " | "
      << ratio_median(f->ratio_bound()) << " | " << range(tab->bytes, 0) << " | "
      << range(tab->ideal, 0) << " | " << ratio_median(tab->ratio_ideal()) << " | "
      << range(l->bytes, 0) << " | " << range(l->ideal, 0) << " | "
      << ratio_median(l->ratio_ideal()) << " |\n";
  }

  o << "\n### Huge terminals: the size the kernel tells the program (the emulator stays 80x25),"
    << " under an address-space limit of " << kHugeLimitMb << " MB\n\n"
    << "| size | meridock VmHWM KB | first frame ms | Ctrl-C to gone, ms | dialog --checklist"
    << " VmHWM KB | first frame ms | meridock VmHWM vs its 80x25 | paired |\n"
    << "|---|---:|---:|---:|---:|---:|---:|---|\n";
  // The first entry of kHugeSizes is the base for the larger ones, here and in the targets.
  // Reordering that array changes what every other size is compared with.
  const std::string huge_base = "meridock at " + std::string(kHugeSizes[0].name);
  const MemorySeries* hb = res.mem(huge_base);
  // One unanswered round is enough for a dash: a median of just the rounds that did draw would
  // hide the failure.
  auto first_frame_ms = [&res](const std::string& prog) {
    const Series* s = res.find(prog, "first frame");
    return s && s->unanswered == 0 && stats(s->ms_last).n ? times(s->ms_last) : std::string("-");
  };
  for (const HugeSize& size : kHugeSizes) {
    const std::string pn = "meridock at " + std::string(size.name);
    const std::string dn = "dialog --checklist at " + std::string(size.name);
    const MemorySeries* pmh = res.mem(pn);
    const MemorySeries* dmh = res.mem(dn);
    const Series* stop = res.find(pn, "Ctrl-C");
    // Memory is sampled even from a program that never draws, so its peak may be there without a
    // frame. The row then marks the figure "(no frame)", as it is not the cost of a finished
    // screen.
    const bool dialog_drew = res.find(dn, "first frame") && first_frame_ms(dn) != "-";
    o << "| " << size.name << " | " << (pmh ? kb(pmh->hwm) : "-") << " | " << first_frame_ms(pn)
      << " | " << (stop ? times(stop->ms_last) : "-") << " | " << (dmh ? kb(dmh->hwm) : "-")
      << (dmh && !dialog_drew ? " (no frame)" : "") << " | " << first_frame_ms(dn) << " | "
      << (pmh && hb ? ratios(pmh->hwm, hb->hwm) : "- | -") << " |\n";
  }

  // ---- the targets
  std::vector<Verdict> v;
  // A target is added only when its series exist, so a missing peer shortens the list and does not
  // fail it. The huge sizes near the end are the exception. Limits are inclusive, so a tie with a
  // peer counts as met.
  if (pf) {
    const double r = stats(pf->ratio_ideal()).median;
    v.push_back({"first frame bytes", fmt(r, 2) + "x greedy", "1.10x", r <= 1.10});
    const Series* df = res.find("dialog --form", "first frame");
    if (df) {
      const double a = stats(pf->ms_last).median, b = stats(df->ms_last).median;
      v.push_back({"first frame median time", fmt(a, 2) + " ms",
                   "dialog --form " + fmt(b, 2) + " ms", a <= b});
    }
  }
  for (const std::string& k : key_labels) {
    const Series* s = res.find(panel, k);
    if (!s) continue;
    const Stats rs = stats(s->ratio_ideal());
    // rs.n guards against a series with no ratios, whose median of 0 would otherwise pass the
    // limit.
    v.push_back({k + " bytes", fmt(rs.median, 2) + "x greedy", "1.10x", rs.n && rs.median <= 1.10});
    // Escape is kept out of the floor limit because a program holds a lone ESC byte for its escape
    // delay to see whether a longer sequence follows. It has a fixed limit below instead. For the
    // others, a floor of 0.050 ms allows 0.100 ms.
    if (k != "Escape" && floor_ms > 0) {
      const double m = stats(s->ms_last).median;
      v.push_back({k + " median time", fmt(m, 3) + " ms",
                   "2x floor = " + fmt(2 * floor_ms, 3) + " ms", m <= 2 * floor_ms});
    }
  }
  if (const Series* e = res.find(panel, "Escape")) {
    // Judged by the slowest round. Rounds without an answer leave no time behind, so they are
    // tested through unanswered; otherwise they would vanish from the maximum.
    const double m = stats(e->ms_last).max;
    v.push_back({"Escape answered (slowest run)", fmt(m, 1) + " ms", "30 ms",
                 e->unanswered == 0 && m <= 30});
  }
  if (burst) {
    const double r = stats(burst->ratio_ideal()).median;
    v.push_back({"burst bytes", fmt(r, 2) + "x net change", "2x", r <= 2});
  }
  // EXIT's whole-process time: the CPU the process used from start to end (a
  // first exception that sorted the unwind table showed there). The key to
  // the process gone is in the table above; the two run neck and neck there.
  if (pexit)
    if (const Series* s = res.find("dialog --checklist (OK)", "leave")) {
      // Compares CPU time and not the time until the process is gone, and requires that the panel
      // answered in every round.
      const double ca = stats(pexit->cpu_ms).median, cb = stats(s->cpu_ms).median;
      v.push_back({"EXIT: CPU of the whole process (user + system), median", fmt(ca, 2) + " ms",
                   "dialog --checklist (OK) " + fmt(cb, 2) + " ms",
                   pexit->unanswered == 0 && ca <= cb});
    }
  if (pm)
    for (const char* d : {"dialog --form", "dialog --checklist"})
      if (const MemorySeries* m = res.mem(d)) {
        // Every measure: VmHWM favours a program with fewer pages of shared
        // libraries touched, PSS and the dirty pages one that shares them.
        const std::pair<const char*, std::vector<double> MemorySeries::*> measures[] = {
            {"VmHWM", &MemorySeries::hwm},
            {"PSS", &MemorySeries::pss},
            {"private dirty", &MemorySeries::dirty}};
        // Each entry pairs a label with a pointer to a MemorySeries member, and .* reads that
        // member from both programs. Another measure needs only one more line in the array.
        for (const auto& [what, field] : measures) {
          const double a = stats((*pm).*field).median, b = stats((*m).*field).median;
          v.push_back({std::string("peak memory (") + what + ") vs " + d, fmt(a, 0) + " KB",
                       fmt(b, 0) + " KB", a <= b});
        }
      }
  if (!folders.empty()) {
    const FolderRun& big = folders.back();
    const std::string n = count(big.files) + " files: ";
    const Series* a = res.find(big.panel, "first frame");
    const Series* d = res.find(big.dialog, "first frame");
    const Series* t = res.find(big.panel, "Tab into list");
    if (a && d) {
      // A ratio of medians: 40 ms against 100 ms gives 0.40x, within the limit of half of dialog's
      // time.
      const double r = stats(a->ms_last).median / stats(d->ms_last).median;
      v.push_back({n + "start-up to the first frame", fmt(r, 2) + "x dialog --fselect's", "0.5x",
                   r <= 0.5});
    }
    const Series* dt = res.find(big.dialog, "Tab into list");
    if (t && dt) {
      const double r = stats(t->ms_last).median / stats(dt->ms_last).median;
      v.push_back({n + "Tab into the list until drawn", fmt(r, 2) + "x dialog --fselect's Tab",
                   "1.0x", t->unanswered == 0 && r <= 1.0});
    }
    // The count is -1 when the strace run was not made or could not be read, and then there is no
    // target. The test is for exactly 1: a count of 0 fails as well as a second read.
    if (big.reads_at_start >= 0)
      v.push_back({n + "folder reads at start-up and two focus entries into the list (strace: "
                       "getdents64 to its end)",
                   std::to_string(big.reads_at_start), "1", big.reads_at_start == 1});
    const MemorySeries* pmem = res.mem(big.panel);
    const MemorySeries* dmem = res.mem(big.dialog);
    if (pmem && dmem) {
      const double r = stats(pmem->hwm).median / stats(dmem->hwm).median;
      v.push_back(
          {n + "peak memory (VmHWM)", fmt(r, 2) + "x dialog --fselect's", "1.0x", r <= 1.0});
    }
    // Placed here so the per-name figures appear among the other targets for the same folder.
    for (const Verdict& x : per_name) v.push_back(x);
    const Series* down_burst = res.find(big.panel, "Down burst");
    const Series* letter_burst = res.find(big.panel, "letter burst");
    // Both bursts need CPU figures: an empty letter burst would count as 0 and pass, and an empty
    // Down burst would be a zero divisor.
    if (down_burst && letter_burst && stats(down_burst->step_cpu_ms).n &&
        stats(letter_burst->step_cpu_ms).n) {
      const double r =
          stats(letter_burst->step_cpu_ms).median / stats(down_burst->step_cpu_ms).median;
      v.push_back({n + "type-ahead key: CPU", fmt(r, 2) + "x an arrow key's", "1.0x",
                   down_burst->unanswered == 0 && letter_burst->unanswered == 0 && r <= 1.0});
    }
    const Series* jump_burst = res.find(big.panel, "jump burst");
    if (down_burst && jump_burst && stats(down_burst->step_cpu_ms).n &&
        stats(jump_burst->step_cpu_ms).n) {
      const double r =
          stats(jump_burst->step_cpu_ms).median / stats(down_burst->step_cpu_ms).median;
      v.push_back({n + "type-ahead jump and Left: CPU", fmt(r, 2) + "x an arrow key's", "1.0x",
                   jump_burst->unanswered == 0 && r <= 1.0});
    }
    // Bytes against the greedy encoding of the same change: the names a
    // letter and Down land on differ in length, and so do their rows.
    const Series* d1 = res.find(big.panel, "Down in list");
    const Series* l1 = res.find(big.panel, "letter in list");
    if (d1 && l1 && stats(d1->ratio_ideal()).n && stats(l1->ratio_ideal()).n) {
      const double mine = stats(l1->ratio_ideal()).median, down = stats(d1->ratio_ideal()).median;
      // The limit is Down's own ratio, not a fixed number: at 1.04x against 1.06x the letter
      // passes even if it sent more bytes than Down did.
      v.push_back({n + "type-ahead key: bytes", fmt(mine, 2) + "x greedy",
                   "Down's " + fmt(down, 2) + "x", l1->unanswered == 0 && mine <= down});
    }
    for (const FolderRun& f : folders) {
      const Series* da = res.find(folders.front().panel, "Down in list");
      const Series* db = res.find(f.panel, "Down in list");
      // The first folder sets the limit and is not judged itself. If Down takes 0.200 ms there,
      // each other folder is allowed 0.300 ms, so a cost that grows with the number of files shows
      // up here.
      if (&f == &folders.front() || !da || !db) continue;
      const double first = stats(da->ms_last).median, b = stats(db->ms_last).median;
      v.push_back(
          {count(f.files) + " files: Down in list median", fmt(b, 3) + " ms",
           "1.5x " + count(folders.front().files) + " files = " + fmt(1.5 * first, 3) + " ms",
           b <= 1.5 * first});
    }
  }
  for (const std::string& k : text_keys) {
    const Series* a = res.find(short_text, k);
    const Series* b = res.find(long_text, k);
    // One key's time is the round trip's; the 2,001 keys show their own cost.
    if (!a || !b || k.find("x1000") == std::string::npos) continue;
    const double r = stats(b->ms_last).median / stats(a->ms_last).median;
    v.push_back({k + " at " + count(opt.long_text) + " characters",
                 fmt(r, 2) + "x the time at " + count(opt.short_text), "1.5x",
                 a->unanswered == 0 && b->unanswered == 0 && r <= 1.5});
  }
  for (const std::string& t : kOtherTerms)
    for (const char* step : {"first frame", "Tab", "letter"})
      if (const Series* f = res.find("meridock, TERM=" + t, step)) {
        // The same 1.10x limit as for the ordinary panel, but against an encoding restricted to
        // what this type offers, so a poorer terminal does not count against the panel.
        const Stats r = stats(f->ratio_ideal());
        v.push_back({"TERM=" + t + ": " + step + " bytes", fmt(r.median, 2) + "x greedy", "1.10x",
                     r.n && r.median <= 1.10});
      }
  // Reuses the rows of the CPU table, so each target names the same peer the table shows.
  // Unanswered keys of the panel are tested here, because cheapest() filtered only the peers.
  for (const CpuRow& r : cpu_rows) {
    const double a = stats(r.mine->step_cpu_ms).median * 1000;
    const double b = stats(r.theirs->step_cpu_ms).median * 1000;
    v.push_back({r.key + ": CPU", fmt(a, 1) + " µs", r.peer + " " + fmt(b, 1) + " µs",
                 r.mine->unanswered == 0 && a <= b});
  }
  // Memory bounded by what is drawn: at the huge sizes as at 80x25.
  const Series* hf = res.find(huge_base, "first frame");
  for (const HugeSize& size : kHugeSizes) {
    // The base size is skipped by its address in the array, and without both of its series there
    // is nothing to compare the others with.
    if (&size == &kHugeSizes[0] || !hb || !hf) continue;
    const std::string pn = "meridock at " + std::string(size.name);
    const MemorySeries* m = res.mem(pn);
    const Series* f = res.find(pn, "first frame");
    const Series* stop = res.find(pn, "Ctrl-C");
    // Here a missing series is a failed target and not an omitted one: the base size was measured,
    // so a larger size without memory or first frame figures counts as not drawn.
    if (!m || !f) {
      v.push_back({std::string(size.name) + ": the panel drawn", "no", "yes", false});
      continue;
    }
    // Memory that grew with the number of cells would far exceed this limit, while memory bound to
    // what is drawn stays near 1x.
    const double r = stats(m->hwm).median / stats(hb->hwm).median;
    v.push_back({std::string(size.name) + ": peak memory (VmHWM)", fmt(r, 2) + "x at 80x25", "1.5x",
                 r <= 1.5});
    const double a = stats(f->ms_last).median, b = stats(hf->ms_last).median;
    v.push_back({std::string(size.name) + ": first frame median", fmt(a, 2) + " ms",
                 "1.5x 80x25 = " + fmt(1.5 * b, 2) + " ms", f->unanswered == 0 && a <= 1.5 * b});
    if (stop) {
      // The slowest round counts, as with Escape, and a round in which the process did not end
      // fails through unanswered.
      const double slow = stats(stop->ms_last).max;
      v.push_back({std::string(size.name) + ": Ctrl-C to the process gone (slowest run)",
                   fmt(slow, 2) + " ms", "50 ms", stop->unanswered == 0 && slow <= 50});
    }
  }
  o << "\n### Targets\n\n| target | figure | limit | met |\n|---|---:|---:|---|\n";
  // A "no" here only informs: compare() takes its exit status from res.mismatches, so a missed
  // target does not change it.
  for (const Verdict& x : v)
    o << "| " << x.target << " | " << x.figure << " | " << x.limit << " | "
      << (x.met ? "yes" : "**no**") << " |\n";
  // Mismatches mean the greedy byte counts above cannot be relied on, because some encoding did
  // not reproduce the screen. Any such case also makes compare() return 2.
  o << "\nGreedy encodings checked by replay: "
    << (res.mismatches == 0 ? std::string("all made the same screen")
                            : std::to_string(res.mismatches) + " did NOT make the same screen")
    << ".\n";
  for (const std::string& p : res.problems) o << "\nProblem: " << p << "\n";
  return o.str();
}

}  // namespace bench

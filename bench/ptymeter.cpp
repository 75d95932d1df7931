// ptymeter: measures full-screen terminal programs from the outside, the way
// a user at the other end of a link sees them. Each program runs in an 80x25
// pseudo-terminal (TERM=xterm-256color, LANG=C.UTF-8, ESCDELAY=10) inside a
// scratch folder; its output is timed byte by byte and read into libvterm.
// Every screen change is set against two counts: the bytes of a greedy
// encoder of ours that follows the frame writer's plan (replayed into a
// second emulator to prove it makes the same screen), and an independent
// lower bound that follows no plan. Memory is sampled from /proc while the
// program runs.
//
//   ptymeter --meridock PATH [--runs N] [--out FILE] [--trace FILE]
//            [--folders N,N,...]                       the comparison; the trace
//                                                      holds the first round's bytes
//   ptymeter --self-test                               the encoder's and bound's check
//   ptymeter --echo                                    the floor's echo program
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "bench/encoder.h"
#include "bench/lower_bound.h"
#include "bench/report.h"
#include "bench/screen_model.h"
#include "bench/session.h"
#include "bench/workloads.h"

namespace bench {
namespace {

// ============================================================== the run

std::string self_path() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("ptymeter");
}

// A samples folder of `n` empty files: "00000.kmx", which sorts first in any
// order, and names of 5 to 79 characters in mixed case, digits, '-' and '_',
// every one ending in ".kmx" in some case so the panel's pattern lists them
// all, as dialog does. Returns the bytes of all the names.
long make_folder(const std::string& folder, int n, char* letter, char* other) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static const char kRest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  static const char* const kEnds[] = {".kmx", ".KMX", ".Kmx", ".kMx"};
  mkdir(folder.c_str(), 0755);
  std::mt19937 rng(static_cast<unsigned>(n));
  std::set<std::string> names = {"00000.kmx"};
  while (static_cast<int>(names.size()) < n) {
    const int length = 5 + static_cast<int>(rng() % 75);  // 5..79 with the ending
    std::string name(1, kLetters[rng() % 52]);
    while (static_cast<int>(name.size()) < length - 4) name += kRest[rng() % 64];
    name += kEnds[rng() % 4];
    names.insert(name);
  }
  // The first letters of the most names and of the most after them, either
  // case, for type-ahead.
  int begins[26] = {};
  for (const std::string& name : names)
    if (std::isalpha(static_cast<unsigned char>(name[0])))
      ++begins[std::tolower(static_cast<unsigned char>(name[0])) - 'a'];
  *letter = static_cast<char>('a' + (std::max_element(begins, begins + 26) - begins));
  begins[*letter - 'a'] = 0;
  *other = static_cast<char>('a' + (std::max_element(begins, begins + 26) - begins));
  long bytes = 0;
  for (const std::string& name : names) {
    bytes += static_cast<long>(name.size());
    const int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
  }
  return bytes;
}

// The settings file of the panel's design values with `samples` as the
// samples folder: one line of 25 fields.
void write_settings(const std::string& folder, const std::string& samples) {
  mkdir(folder.c_str(), 0755);
  std::ofstream(folder + "/MERIDOCK.CFG", std::ios::binary)
      << "\"c:\\kormax\\include\",\"" << samples
      << "\",-1,0,-1,0,0,-1,0,0,0,0,-1,0,0,1,0,0,1,1,0,1,0,\"\",\"\"\r\n";
}

void remove_tree(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      const std::string full = path + "/" + n;
      if (e->d_type == DT_DIR)
        remove_tree(full);
      else
        unlink(full.c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

// How many times the panel reads a folder through to its end while it starts
// with a restored samples folder and the focus then goes into the file list
// twice (Tab from Text1 to File1, Shift-Tab out, Tab in): it runs under
// strace, and every getdents64 that returns 0 ends one read of a folder. -1
// when that cannot be told.
int folder_reads_at_start(const Options& opt, const std::string& cwd) {
  const std::string log = opt.scratch + "/getdents.log";
  Program p{"strace",
            {"strace", "-f", "-qq", "-e", "trace=getdents64", "-o", log, opt.meridock},
            {},
            kPanelReady,
            cwd};
  repeat(p.steps, K(Key::Tab), 3);
  repeat(p.steps, K(Key::BackTab), 1);
  repeat(p.steps, K(Key::Tab), 1);
  p.memory = false;
  const SessionResult r = run_session(p, opt, false);
  if (!r.problem.empty()) return -1;
  std::ifstream in(log);
  std::string line;
  int reads = 0, calls = 0;
  while (std::getline(in, line)) {
    if (line.find("getdents64(") == std::string::npos) continue;
    ++calls;
    if (line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0) ++reads;
  }
  return calls ? reads : -1;
}

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

int compare(Options opt) {
  char tmpl[] = "/tmp/ptymeter.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("ptymeter: mkdtemp");
    return 1;
  }
  opt.scratch = tmpl;
  const bool dialog = on_path("dialog"), whiptail = on_path("whiptail");
  for (const char* tool : {"dialog", "whiptail"})
    if (!on_path(tool)) std::fprintf(stderr, "ptymeter: %s is not installed; left out\n", tool);

  // A program just built has its file's pages still waiting to be written
  // out, and while they wait its mapped code counts as dirty memory.
  const int exe = open(opt.meridock.c_str(), O_RDONLY | O_CLOEXEC);
  if (exe >= 0) {
    fsync(exe);
    close(exe);
  }

  std::vector<Program> progs = {panel_keys(opt.meridock)};
  if (dialog) progs.push_back(dialog_form());
  if (dialog) progs.push_back(checklist("dialog"));
  if (whiptail) progs.push_back(checklist("whiptail"));
  progs.push_back(echo_floor(self_path()));
  progs.push_back(panel_exit(opt.meridock));
  if (dialog) progs.push_back(checklist_exit("dialog"));
  if (whiptail) progs.push_back(checklist_exit("whiptail"));

  std::vector<FolderRun> folders;
  for (int n : opt.folders) {
    const std::string tag = std::to_string(n);
    const std::string folder = opt.scratch + "/samples-" + tag;
    std::fprintf(stderr, "ptymeter: making a samples folder of %d files\n", n);
    char letter, other;
    const long bytes = make_folder(folder, n, &letter, &other);
    write_settings(opt.scratch + "/restore-" + tag, folder);
    const Program p = panel_folder(opt.meridock, "restore-" + tag, "00000.kmx", n, letter, other);
    FolderRun f{n, bytes, p.name, "", -1, letter, other};
    progs.push_back(p);
    if (dialog) {
      progs.push_back(dialog_fselect(folder, "00000.kmx", n));
      f.dialog = progs.back().name;
    }
    folders.push_back(f);
  }
  progs.push_back(panel_text(opt.meridock, opt.short_text));
  progs.push_back(panel_text(opt.meridock, opt.long_text));
  for (const HugeSize& size : kHugeSizes) {
    progs.push_back(panel_huge(opt.meridock, size));
    if (dialog) progs.push_back(dialog_huge(size));
  }
  for (const std::string& term : kOtherTerms) progs.push_back(panel_term(opt.meridock, term));

  if (!opt.only.empty()) {
    auto chosen = [&opt](const Program& p) {
      for (const std::string& o : opt.only)
        if (p.name.find(o) != std::string::npos) return true;
      return false;
    };
    progs.erase(
        std::remove_if(progs.begin(), progs.end(), [&](const Program& p) { return !chosen(p); }),
        progs.end());
  }

  Results res;
  res.runs = opt.runs;
  for (int run = 0; run < opt.runs; ++run) {
    for (const Program& p : progs) {
      std::fprintf(stderr, "ptymeter: round %d/%d: %s\n", run + 1, opt.runs, p.name.c_str());
      res.add(p, run, run_session(p, opt, run == 0));
    }
  }
  if (on_path("strace") && !folders.empty() && opt.only.empty()) {
    std::fprintf(stderr, "ptymeter: counting the folder reads at start-up under strace\n");
    folders.back().reads_at_start =
        folder_reads_at_start(opt, "restore-" + std::to_string(folders.back().files));
  }
  remove_tree(opt.scratch);
  const std::string text = report(res, opt, folders);
  std::fputs(text.c_str(), stdout);
  if (!opt.out.empty()) std::ofstream(opt.out) << text;
  return res.mismatches == 0 ? 0 : 2;
}

// ============================================================== the floor

int echo_main() {
  termios t;
  if (tcgetattr(0, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(0, TCSANOW, &t);
  }
  char buf[4096];
  for (;;) {
    const ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0) return 0;
    if (write(1, buf, static_cast<std::size_t>(n)) < 0) return 1;
  }
}

// ============================================================== self-test

// Random screens made by random drawing, then the encoder asked to go from one
// to the next; every encoding must replay to the very same screen.
std::string random_drawing(std::mt19937& rng, bool full) {
  const char* const kGlyphs[] = {"a", "b", "Z", " ", "q", "x", "─", "│", "┌",
                                 "┘", "▒", "·", "►", "é", "█", "~", "_", "`"};
  std::string out;
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const int ops = full ? 400 : 1 + pick(40);
  for (int i = 0; i < ops; ++i) {
    switch (pick(8)) {
      case 0:
        out +=
            "\x1b[" + std::to_string(1 + pick(kRows)) + ";" + std::to_string(1 + pick(kCols)) + "H";
        break;
      case 1: {
        static const char* const kSgr[] = {"0",  "1",  "7",   "4",        "31",
                                           "47", "97", "104", "38;5;200", "48;5;17",
                                           "39", "49", "22",  "27",       "5"};
        out += std::string("\x1b[") + kSgr[pick(15)] + "m";
        break;
      }
      case 2:
        out += "\x1b[" + std::to_string(pick(12)) + "X";
        break;
      case 3:
        out += pick(2) ? "\x1b[K" : "\x1b(0lqqk\x1b(B";
        break;
      default: {
        const int n = 1 + pick(full ? 30 : 6);
        const std::string g = kGlyphs[pick(18)];
        for (int k = 0; k < n; ++k) out += pick(3) ? g : kGlyphs[pick(18)];
      }
    }
  }
  if (pick(4) == 0) out += pick(2) ? "\x1b[?25l" : "\x1b[?25h";
  return out;
}

int self_test() {
  std::mt19937 rng(7);
  int failures = 0, cases = 0;
  for (int i = 0; i < 400; ++i) {
    Emulator e;
    std::string history = i % 5 == 0 ? "\x1b[?1049h" : random_drawing(rng, true);
    e.feed(history);
    const Snap a = e.snap();
    const std::string change = random_drawing(rng, i % 7 == 0);
    const int scrolls = e.scrolls();
    e.feed(change);
    const bool scrolled = e.scrolls() != scrolls;
    const Snap b = e.snap();
    const std::string enc = ideal_bytes(a, b);
    ++cases;
    if (!encoding_holds(history, enc, b)) {
      ++failures;
      if (failures <= 3) std::fprintf(stderr, "self-test: case %d does not replay\n", i);
    }
    // The bound is a floor: under the drawing that made the change and under
    // the greedy encoding alike.
    const int floor_bytes = lower_bound_bytes(a, b);
    const std::size_t witness = scrolled ? enc.size() : std::min(enc.size(), change.size());
    if (floor_bytes > static_cast<int>(witness)) {
      ++failures;
      if (failures <= 3)
        std::fprintf(stderr, "self-test: case %d: bound %d over %zu (encoding) or %zu (drawing)\n",
                     i, floor_bytes, enc.size(), change.size());
    }
    // The encoding of a change never needs more than the change itself plus
    // the repairs a greedy walk may make (moves back over untouched cells).
    if (enc.size() > change.size() + 64 && changed_cells(a, b) < 200) {
      ++failures;
      if (failures <= 3)
        std::fprintf(stderr, "self-test: case %d: %zu bytes for a %zu-byte drawing\n", i,
                     enc.size(), change.size());
    }
    // A terminal type without REP, ECH, bce or the ESC ( 0 line set: the
    // encoding still replays, and the bound stays under it. (The drawing
    // used them, so it is no witness here.)
    if (i % 4 == 1) {
      const Caps bare{false, false, false, false};
      const std::string plain = ideal_bytes(a, b, bare);
      ++cases;
      if (!encoding_holds(history, plain, b) ||
          lower_bound_bytes(a, b, bare) > static_cast<int>(plain.size()) ||
          plain.find("\x1b(0") != std::string::npos || plain.find('X') != std::string::npos ||
          plain.size() < enc.size()) {
        ++failures;
        if (failures <= 3) std::fprintf(stderr, "self-test: case %d, a bare terminal\n", i);
      }
      // The same with the line set shifted in and out (SO/SI): it replays too.
      const Caps shifted{false, false, false, false, true};
      const std::string so = ideal_bytes(a, b, shifted);
      ++cases;
      if (!encoding_holds(history, so, b) || so.find("\x1b(0") != std::string::npos ||
          so.size() > plain.size() ||
          lower_bound_bytes(a, b, shifted) > static_cast<int>(so.size())) {
        ++failures;
        if (failures <= 3) std::fprintf(stderr, "self-test: case %d, SO/SI\n", i);
      }
    }
  }
  // The shortest SGR, counted: a change alone, or a reset with an empty first
  // parameter when that is shorter.
  {
    Pen plain, red, bold_red, green, rev;
    red.fg = 1;
    bold_red = red;
    bold_red.bold = true;
    green.fg = 2;
    rev.reverse = true;
    struct {
      Pen a, b;
      int bytes;
    } const kCases[] = {
        {plain, red, 5},       // ESC[31m
        {red, plain, 3},       // ESC[m
        {bold_red, green, 6},  // ESC[;32m, not ESC[22;32m
        {red, bold_red, 4},    // ESC[1m
        {plain, rev, 4},       // ESC[7m
        {red, red, 0},
        {rev, Pen{false, false, false, true, false, 0, 15, kDefaultBg}, 5},     // ESC[97m
        {plain, Pen{false, false, false, false, false, 0, kDefaultFg, 12}, 6},  // ESC[104m
    };
    for (const auto& c : kCases) {
      ++cases;
      if (sgr_floor(c.a, c.b) != c.bytes ||
          sgr_floor(c.a, c.b) > static_cast<int>(sgr(c.a, c.b).size()))
        ++failures, std::fprintf(stderr, "self-test: SGR of %d bytes counted as %d\n", c.bytes,
                                 sgr_floor(c.a, c.b));
    }
  }
  // A known change with a known cost: one letter at the cursor, colours already set.
  {
    Emulator e;
    e.feed("\x1b[31m");
    const Snap a = e.snap();
    e.feed("a");
    if (ideal_bytes(a, e.snap()) != "a" || lower_bound_bytes(a, e.snap()) != 1)
      ++failures, std::fprintf(stderr, "self-test: one letter\n");
    // Far from any run: a move costs at least an escape sequence's 3 bytes.
    const Snap b = e.snap();
    e.feed("\x1b[12;40Hb\x1b[?25l");
    if (lower_bound_bytes(b, e.snap()) != 3 + 1 + 6)
      ++failures, std::fprintf(stderr, "self-test: a letter far away, cursor hidden: %d\n",
                               lower_bound_bytes(b, e.snap()));
  }
  // A blank's foreground shows under a block cursor, which many terminals
  // draw in the cell's own foreground: there the encoding paints it too,
  // elsewhere it may leave it.
  {
    Emulator e;
    e.feed("\x1b[30;47mab");
    const Snap a = e.snap();
    e.feed("\x1b[37;40m \x1b[D");
    Emulator replay;
    replay.feed("\x1b[30;47mab");
    replay.feed(ideal_bytes(a, e.snap()));
    const Snap got = replay.snap();
    if (got.at(0, 2).pen.shown_fg() != 7 || got.col != 2)
      ++failures, std::fprintf(stderr, "self-test: a blank under the cursor\n");
    e.feed("\x1b[5;5H");
    if (ideal_bytes(a, e.snap()).find("37") != std::string::npos)
      ++failures, std::fprintf(stderr, "self-test: a blank away from the cursor\n");
  }
  std::printf("ptymeter self-test: %d cases, %d passed, %d failed\n", cases + 1,
              cases + 1 - failures, failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "ptymeter: %s needs a value\n", a.c_str());
        std::exit(64);
      }
      return argv[++i];
    };
    if (a == "--echo") return echo_main();
    if (a == "--self-test") return self_test();
    if (a == "--meridock") {
      opt.meridock = value();
    } else if (a == "--runs") {
      opt.runs = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--folders") {
      // A shorter trial: --folders 10,1000
      opt.folders.clear();
      std::stringstream list(value());
      std::string n;
      while (std::getline(list, n, ','))
        if (std::atoi(n.c_str()) > 0) opt.folders.push_back(std::atoi(n.c_str()));
    } else if (a == "--only") {
      // Some programs alone, by a part of their names; again for more:
      // --only "meridock, 300000"
      opt.only.push_back(value());
    } else if (a == "--out") {
      opt.out = value();
    } else if (a == "--trace") {
      opt.trace = value();
      std::ofstream(opt.trace, std::ios::trunc);
    } else {
      std::fprintf(stderr,
                   "usage: ptymeter --meridock PATH [--runs N] [--out FILE] [--trace FILE]\n"
                   "                [--folders N,N,...] [--only PART]...\n"
                   "       ptymeter --self-test | --echo\n");
      return 64;
    }
  }
  if (opt.meridock.empty()) {
    std::fprintf(stderr, "ptymeter: --meridock PATH is needed\n");
    return 64;
  }
  if (opt.meridock.find('/') == std::string::npos) opt.meridock = "./" + opt.meridock;
  char real[4096];
  if (realpath(opt.meridock.c_str(), real)) opt.meridock = real;
  return compare(opt);
}

#include "tests/e2e/mux_harness.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

// A multiplexer's command answers in milliseconds; one that has not in this
// long is taken as lost, and the wait around it looks again.
constexpr int kCommandTimeoutMs = 20000;

using Clock = std::chrono::steady_clock;

std::vector<std::string> split_rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    // Line-drawing cells come out of a hardcopy as control bytes.
    for (char& c : row)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    // For a row of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // row is erased.
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  return rows;
}

// screen's command parser takes \ooo as the byte; everything but letters and
// digits goes that way, so no ^, $ or quote of the text means anything to it.
std::string screen_escaped(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    // Unsigned, because a negative char would be widened to int and print as far more than three
    // octal digits. As an example, Shift-Tab, the bytes 1b 5b 5a, comes out as \033\133Z.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      out += c;
    } else {
      char oct[8];
      std::snprintf(oct, sizeof oct, "\\%03o", b);
      out += oct;
    }
  }
  return out;
}

}  // namespace

MuxSession::MuxSession(const MuxOptions& options, const std::vector<std::string>& command)
    : options_(options) {
  if (options_.cwd.empty()) options_.cwd = options_.dir;
  // The environment of every command run, and of screen's client.
  std::map<std::string, std::optional<std::string>> changes;
  for (const char* name : {"TMUX", "TMUX_PANE", "STY", "WINDOW", "LINES", "COLUMNS", "LC_ALL",
                           "LC_CTYPE", "NO_COLOR", "SCREENDIR", "SYSSCREENRC"})
    changes[name] = std::nullopt;
  changes["LANG"] = "C.UTF-8";
  const std::string screens = options_.dir + "/screens";
  if (options_.mux == Mux::Screen) changes["SCREENDIR"] = screens;
  for (const auto& [name, value] : options_.env) changes[name] = value;
  env_ = environment_with(changes);

  if (options_.mux == Mux::Tmux) {
    socket_ = options_.dir + "/tmux.sock";
    const std::string conf = options_.dir + "/tmux.conf";
    std::ofstream(conf) << "set -g default-terminal " << kTmuxTerm
                        << "\n"
                           "set -g status off\n"
                           "set -s escape-time 0\n";
    std::vector<std::string> args = {"tmux", "-S", socket_, "-f", conf, "new-session"};
    if (!options_.attached)
      args.insert(args.end(),
                  {"-d", "-x", std::to_string(options_.cols), "-y", std::to_string(options_.rows)});
    args.insert(args.end(), {"-s", "main", "-c", options_.cwd});
    args.insert(args.end(), command.begin(), command.end());
    if (!options_.attached) {
      started_ = run(args).has_value();
      return;
    }
    start_client(args, changes, {"tmux", "-S", socket_, "has-session", "-t", "main"});
    return;
  }

  // screen wants its socket folder private.
  mkdir(screens.c_str(), 0700);
  chmod(screens.c_str(), 0700);
  name_ = "meridock-mux";
  const std::string conf = options_.dir + "/screen.conf";
  std::ofstream out(conf);
  out << "startup_message off\n";
  if (!options_.screen_defaults)
    out << "term " << kScreenTerm << "\naltscreen " << (options_.altscreen ? "on" : "off")
        << "\ndefutf8 on\n";
  // The answers to the queries below are shown as messages; one shown would
  // hold the next query back.
  out << "msgwait 0\nmsgminwait 0\n";
  out.close();
  std::vector<std::string> args = {"screen", "-c", conf, "-S", name_};
  args.insert(args.end(), command.begin(), command.end());
  start_client(args, changes, {"screen", "-S", name_, "-Q", "number"});
}

void MuxSession::start_client(const std::vector<std::string>& args,
                              const std::map<std::string, std::optional<std::string>>& env,
                              const std::vector<std::string>& query) {
  LaunchOptions o;
  o.argv = args;
  o.env = env;
  o.env["TERM"] = "xterm-256color";  // what the pseudo-terminal's emulator is like
  o.cwd = options_.cwd;
  o.rows = options_.rows;
  o.cols = options_.cols;
  client_ = std::make_unique<PtySession>(o);
  const auto start = Clock::now();
  while (Clock::now() - start < std::chrono::seconds(10)) {
    if (run(query)) {
      started_ = true;
      return;
    }
    client_->pump(20);
  }
}

MuxSession::~MuxSession() {
  if (options_.mux == Mux::Tmux)
    run({"tmux", "-S", socket_, "kill-server"});
  else
    run({"screen", "-S", name_, "-X", "quit"});
}

std::optional<std::string> MuxSession::run(std::vector<std::string> args) const {
  // screen's server answers a command only while its client can write to
  // the terminal this process reads, so the client is read meanwhile.
  return run_output(args, env_, kCommandTimeoutMs, [this] {
    if (client_) client_->pump(0);
  });
}

void MuxSession::send(std::string_view bytes) {
  if (bytes.empty()) return;
  if (options_.mux == Mux::Tmux) {
    std::vector<std::string> args = {"tmux", "-S", socket_, "send-keys", "-t", "main", "-H"};
    // Each byte is one hex argument, so tmux looks up no key names: Down, "\x1b[B", is sent as 1b
    // 5b 42.
    for (char c : bytes) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
      args.emplace_back(hex);
    }
    run(args);
    return;
  }
  run({"screen", "-S", name_, "-p", "0", "-X", "stuff", screen_escaped(bytes)});
  client_->pump(0);
}

std::vector<std::string> MuxSession::screen_hardcopy() {
  client_->pump(0);
  // A new number for each copy, so a hardcopy that fails cannot be mistaken for an earlier one. A
  // file that cannot be opened yields no rows.
  const std::string file = options_.dir + "/hardcopy." + std::to_string(copies_++);
  run({"screen", "-S", name_, "-p", "0", "-X", "hardcopy", file});
  // A query is answered only after the commands before it have been done.
  run({"screen", "-S", name_, "-Q", "number"});
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::remove(file.c_str());
  return split_rows(text.str());
}

std::vector<std::string> MuxSession::rows() {
  if (options_.mux == Mux::Tmux) {
    const auto text = run({"tmux", "-S", socket_, "capture-pane", "-p", "-t", "main"});
    last_ = text ? split_rows(*text) : std::vector<std::string>{};
  } else {
    last_ = screen_hardcopy();
  }
  while (!last_.empty() && last_.back().empty()) last_.pop_back();
  // Only empty rows at the bottom are gone; those in between stay, so an index is still the row of
  // the window.
  return last_;
}

bool MuxSession::wait_until(const std::function<bool(const std::vector<std::string>&)>& pred,
                            int timeout_ms) {
  const auto start = Clock::now();
  // The predicate is tried before the clock, so even a timeout of 0 looks once. On success `last_`
  // holds exactly the rows it accepted.
  for (;;) {
    if (pred(rows())) return true;
    if (Clock::now() - start > std::chrono::milliseconds(timeout_ms)) return false;
    // Between two looks: the screen client's output is read meanwhile, so
    // that it never blocks on a full terminal.
    if (client_)
      client_->pump(20);
    else
      poll(nullptr, 0, 20);
  }
}

bool MuxSession::wait_for_text(std::string_view text, int timeout_ms) {
  return wait_until(
      [&](const std::vector<std::string>& rows) {
        // Matched within single rows, so text wrapped over two rows is not found.
        for (const auto& r : rows)
          if (r.find(text) != std::string::npos) return true;
        return false;
      },
      timeout_ms);
}

std::string MuxSession::dump() const {
  std::ostringstream out;
  out << (options_.mux == Mux::Tmux ? "tmux" : "screen") << " window:\n";
  // With no rows to show, the client's terminal is printed instead, where screen's own messages
  // would appear.
  if (client_ && last_.empty()) out << "its terminal:\n" << client_->dump() << "\n";
  for (std::size_t i = 0; i < last_.size(); ++i)
    out << (i < 10 ? " " : "") << i << "|" << last_[i] << "\n";
  return out.str();
}

std::optional<std::string> MuxSession::pane_format(const std::string& format) {
  if (options_.mux != Mux::Tmux) return std::nullopt;
  auto text = run({"tmux", "-S", socket_, "display-message", "-p", "-t", "main", format});
  // Drops the newline that ends the message, so callers can compare the value directly, as with
  // "1".
  if (text && !text->empty() && text->back() == '\n') text->pop_back();
  return text;
}

std::optional<std::string> MuxSession::pane_with_attributes() {
  if (options_.mux != Mux::Tmux) return std::nullopt;
  return run({"tmux", "-S", socket_, "capture-pane", "-p", "-e", "-t", "main"});
}

std::optional<Pos> MuxSession::cursor() {
  const auto text = pane_format("#{cursor_y} #{cursor_x}");
  if (!text) return std::nullopt;
  Pos p;
  std::istringstream in(*text);
  // Row first, both counted from 0: "2 8" is the third row, just after the eight characters of
  // `prompt$ `.
  if (!(in >> p.row >> p.col)) return std::nullopt;
  return p;
}

std::optional<bool> MuxSession::alternate_on() {
  const auto text = pane_format("#{alternate_on}");
  if (!text) return std::nullopt;
  return *text == "1";
}

void MuxSession::resize(int rows, int cols) {
  if (options_.mux == Mux::Tmux && !options_.attached)
    run({"tmux", "-S", socket_, "resize-window", "-t", "main", "-x", std::to_string(cols), "-y",
         std::to_string(rows)});
  else
    client_->resize(rows, cols);
}

}  // namespace e2e

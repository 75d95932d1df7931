#pragma once
// Runs a command in one window of a real terminal multiplexer, tmux or GNU
// screen, each session with a server of its own, and reads the window as the
// user sees it (tmux capture-pane, screen hardcopy). Keys go in as the bytes
// a terminal sends (tmux send-keys -H, screen stuff). Free of any test
// framework: the tests assert on what it reports.
//
// Both servers start detached from this process, which needs no terminal of
// its own: tmux with a window of the given size, GNU screen attached to a
// pseudo-terminal of that size (a detached screen has no display, and its
// windows stay 80 by 24). tmux can have such a client too; then the window
// can also be read as that terminal shows it, the multiplexer's own drawing
// included (terminal()).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/pty_harness.h"
#include "tests/support/temp_dir.h"

namespace e2e {

using namespace support;

enum class Mux { Tmux, Screen };

struct MuxOptions {
  Mux mux = Mux::Tmux;
  bool altscreen = false;  // GNU screen's `altscreen` (off in screen itself)
  // GNU screen as it comes: its configuration names neither `term` nor
  // `altscreen` (so TERM=screen, the alternate screen ignored).
  bool screen_defaults = false;
  int rows = 30;
  int cols = 80;
  // tmux with a client attached to a pseudo-terminal of that size, as GNU
  // screen always has here.
  bool attached = false;
  // The folder for the server's socket and files; it must outlive the session.
  std::string dir;
  std::string cwd;  // where the command starts; empty: dir
  // Entries set on top of this process's environment for the server and so
  // the command; nullopt removes one. TMUX, STY, LINES, COLUMNS and the
  // locale entries are removed and LANG=C.UTF-8 set unless given.
  std::map<std::string, std::optional<std::string>> env;
};

// The type the multiplexer gives the programs in its windows.
inline constexpr const char* kTmuxTerm = "tmux-256color";
inline constexpr const char* kScreenTerm = "screen-256color";

class MuxSession {
 public:
  MuxSession(const MuxOptions& options, const std::vector<std::string>& command);
  ~MuxSession();  // ends the server
  MuxSession(const MuxSession&) = delete;
  MuxSession& operator=(const MuxSession&) = delete;

  bool started() const { return started_; }

  // Bytes as the terminal sends them for keys and typed text.
  void send(std::string_view bytes);

  // The window's rows, trailing blanks dropped; empty when it cannot be read.
  std::vector<std::string> rows();
  // Reads the window until pred(rows) holds; false on timeout.
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& pred,
                  int timeout_ms = 10000);
  bool wait_for_text(std::string_view text, int timeout_ms = 10000);
  // The rows last read, numbered, for failure messages.
  std::string dump() const;
  // The pseudo-terminal the client draws the window on, read through the
  // emulator; GNU screen's, or tmux's when attached.
  PtySession& terminal() { return *client_; }
  const std::vector<std::string>& last_rows() const { return last_; }

  // The cursor and whether the alternate screen is up, as tmux knows them;
  // nullopt under screen, which does not tell.
  std::optional<Pos> cursor();
  std::optional<bool> alternate_on();
  // A tmux format of the window's pane (`#{keypad_flag}`), or nullopt.
  std::optional<std::string> pane_format(const std::string& format);
  // The pane as tmux captures it with its attributes (capture-pane -e: a
  // line-set cell between SO and SI), or nullopt under screen.
  std::optional<std::string> pane_with_attributes();

  // A new window size: tmux resize-window, or under screen its terminal's.
  void resize(int rows, int cols);

 private:
  std::optional<std::string> run(std::vector<std::string> args) const;
  // Starts the client `args` in its pseudo-terminal and waits until `query`
  // says the server is up.
  void start_client(const std::vector<std::string>& args,
                    const std::map<std::string, std::optional<std::string>>& env,
                    const std::vector<std::string>& query);
  std::vector<std::string> screen_hardcopy();

  MuxOptions options_;
  bool started_ = false;
  std::string socket_, name_;
  std::vector<std::string> env_;        // NAME=value, for every command run
  std::unique_ptr<PtySession> client_;  // screen's display
  std::vector<std::string> last_;
  int copies_ = 0;
};

}  // namespace e2e

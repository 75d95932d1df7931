// The byte source over a terminal's input (the input loop): real pipes stand
// in for the terminal and for the signal handlers' wake pipe.
#include "term/input_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace term {

using cells::TextLocale;
namespace {

class Pipe {
 public:
  Pipe() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Pipe() {
    if (read_ >= 0) close(read_);
    close_write();
  }
  int read_end() const { return read_; }
  void send(const std::string& s) const {
    ASSERT_EQ(::write(write_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  void close_write() {
    if (write_ >= 0) close(write_);
    write_ = -1;
  }

 private:
  int read_ = -1, write_ = -1;
};

// Notes what the loop asks of it, and what the backend's own loop does
// around it (next() below); each call may be given something to do.
class Host final : public InputHost {
 public:
  void handle_signals() override {
    if (on_signals) on_signals();
  }
  bool owns_terminal() const override { return owns; }
  void before_wait() {
    calls.push_back("wait");
    if (on_wait) on_wait();
  }
  void redraw_all() {
    calls.push_back("redraw all");
    if (on_redraw_all) on_redraw_all();
  }
  void act(InputAction a) override {
    static const char* const kNames[] = {"none", "interrupt", "suspend", "redraw", "refused"};
    calls.push_back(kNames[static_cast<int>(a)]);
  }
  bool screen_hidden() const override { return hidden; }

  bool owns = true;
  bool hidden = false;
  std::vector<std::string> calls;
  std::function<void()> on_signals, on_wait, on_redraw_all;
};

// The next event as the backend takes it: the host draws right before each
// wait (before_wait), and draws everything once more when the wait says a
// run of size changes has gone quiet.
std::string next(InputLoop& loop, Host& host) {
  while (!loop.event_pending(true)) {
    host.before_wait();
    if (loop.wait()) host.redraw_all();
  }
  return describe(loop.take());
}

// Every event queued now, without blocking.
std::vector<std::string> pending(InputLoop& loop) {
  std::vector<std::string> out;
  while (loop.event_pending()) out.push_back(describe(loop.take()));
  return out;
}

using Strings = std::vector<std::string>;

// A loop that waits for what never comes ends the test run rather than
// hanging it.
class ByteSource : public ::testing::Test {
 protected:
  void SetUp() override { alarm(10); }
  void TearDown() override { alarm(0); }
};

TEST_F(ByteSource, KeysSplitOverTwoWritesAreOneKey) {
  Pipe in;
  Host host;
  InputLoop loop(in.read_end(), -1, DecoderOptions{}, host);
  EXPECT_EQ(pending(loop), Strings{});
  in.send("a\033[");
  EXPECT_EQ(next(loop, host), "Char a U+97");
  host.on_wait = [&] { in.send("A"); };
  EXPECT_EQ(next(loop, host), "Key Up");
}

// A lone Escape comes once the escape delay has passed since its byte.
TEST_F(ByteSource, ALoneEscapeAfterTheDelay) {
  Pipe in;
  Host host;
  DecoderOptions opt;
  opt.escape_delay_ms = 30;
  InputLoop loop(in.read_end(), -1, opt, host);
  in.send("\033");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(next(loop, host), "Key Escape");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

// The end of the input settles what the decoder held back, then closes.
TEST_F(ByteSource, TheEndOfTheInputCloses) {
  Pipe in;
  Host host;
  InputLoop loop(in.read_end(), -1, DecoderOptions{}, host);
  in.send("x\033");
  in.close_write();
  EXPECT_EQ(next(loop, host), "Char x U+120");
  EXPECT_EQ(next(loop, host), "Key Escape");
  EXPECT_EQ(next(loop, host), "Close");
}

TEST_F(ByteSource, ATerminalNoLongerTheProgramsCloses) {
  Pipe in;
  Host host;
  host.owns = false;
  InputLoop loop(in.read_end(), -1, DecoderOptions{}, host);
  in.send("x");
  EXPECT_EQ(next(loop, host), "Close");
}

// Ctrl-C, Ctrl-Z and Ctrl-L go to the host; while the panel is hidden no
// event reaches it, not even Ctrl-L's.
TEST_F(ByteSource, ActionsActAndAHiddenPanelGetsNoEvents) {
  Pipe in;
  Host host;
  InputLoop loop(in.read_end(), -1, DecoderOptions{}, host);
  in.send(
      "a\x03"
      "b\x1a"
      "c\x0c");
  EXPECT_EQ(pending(loop), (Strings{"Char a U+97", "Char b U+98", "Char c U+99", "Key Redraw"}));
  EXPECT_EQ(host.calls, (Strings{"interrupt", "suspend", "redraw"}));

  host.calls.clear();
  host.hidden = true;
  in.send("ZZ\t\x0c\x03");
  EXPECT_EQ(pending(loop), Strings{});
  EXPECT_EQ(host.calls, (Strings{"redraw", "interrupt"}));
  host.hidden = false;
  in.send("q");
  EXPECT_EQ(pending(loop), Strings{"Char q U+113"});
}

// A paste is read in pieces, and the panel can be hidden or shown again
// before its end comes: the paste goes whole by where the panel stood at its
// start.
TEST_F(ByteSource, APasteGoesByWhereThePanelStoodWhenItBegan) {
  struct Case {
    bool hidden_at_start, hidden_at_end;
    Strings events;
  };
  const Case cases[] = {
      {false, true, {"Paste 6 [pasted]"}},
      {true, false, {}},
      {false, false, {"Paste 6 [pasted]"}},
      {true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("hidden at the start ") + (c.hidden_at_start ? "yes" : "no") +
                 ", at the end " + (c.hidden_at_end ? "yes" : "no"));
    Pipe in;
    Host host;
    InputLoop loop(in.read_end(), -1, DecoderOptions{}, host);
    host.hidden = c.hidden_at_start;
    in.send("\033[200~past");
    EXPECT_EQ(pending(loop), Strings{});
    host.hidden = c.hidden_at_end;
    in.send("ed\033[201~");
    EXPECT_EQ(pending(loop), c.events);
    // Keys after it go by the panel as it is.
    in.send("k");
    EXPECT_EQ(pending(loop), c.hidden_at_end ? Strings{} : Strings{"Char k U+107"});
  }
}

// The terminal's own interrupt and suspend characters are the ones that act.
TEST_F(ByteSource, TheTerminalsInterruptAndSuspendCharacters) {
  termios modes{};
  modes.c_cc[VINTR] = 0x18;  // Ctrl-X
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  const DecoderOptions opt = decoder_options(&modes, TextLocale());
  EXPECT_EQ(opt.interrupt, 0x18);
  EXPECT_EQ(opt.suspend, 0x1A);
  EXPECT_TRUE(opt.locale.is_utf8());
  EXPECT_EQ(decoder_options(nullptr, TextLocale()).interrupt, 0x03);
  std::array<char32_t, 128> koi8{};
  koi8[0xC1 - 0x80] = 0x430;
  EXPECT_EQ(decoder_options(nullptr, TextLocale::single_byte(koi8)).locale.char_of(0xC1), 0x430u);

  Pipe in;
  Host host;
  InputLoop loop(in.read_end(), -1, opt, host);
  in.send("\x18");
  EXPECT_EQ(pending(loop), Strings{});
  EXPECT_EQ(host.calls, Strings{"interrupt"});
}

// ESCDELAY as ncurses programs take it, in milliseconds: the wait for a lone
// Escape, and at least that for the rest of a sequence.
TEST(EscapeDelay, ESCDELAYSetsTheWaitWithinASecond) {
  struct Case {
    const char* value;
    int escape, sequence;
  };
  const Case cases[] = {
      {nullptr, 10, 50},    {"", 10, 50},         {"50", 50, 50},
      {"25", 25, 50},       {"0", 0, 50},         {"200", 200, 200},
      {"1000", 1000, 1000}, {"1001", 1000, 1000}, {"99999999999999999999", 1000, 1000},
      {"-5", 10, 50},       {"+5", 10, 50},       {"5ms", 10, 50},
      {" 5", 10, 50},       {"0x10", 10, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    const DecoderOptions opt = decoder_options(nullptr, TextLocale(), c.value);
    EXPECT_EQ(opt.escape_delay_ms, c.escape);
    EXPECT_EQ(opt.sequence_delay_ms, c.sequence);
  }
}

// A byte on the wake pipe wakes a blocked wait, the host looks at its
// signals, and the pipe is emptied.
TEST_F(ByteSource, TheWakePipeWakesTheWait) {
  Pipe in, wake;
  fcntl(wake.read_end(), F_SETFL, O_NONBLOCK);
  Host host;
  bool resized = false;
  InputLoop loop(in.read_end(), wake.read_end(), DecoderOptions{}, host);
  host.on_wait = [&] {
    resized = true;
    wake.send("...");
  };
  host.on_signals = [&] {
    if (resized) loop.push(Event::of_type(Event::Type::Resize));
    resized = false;
  };
  EXPECT_EQ(next(loop, host), "Resize");
  char c;
  EXPECT_EQ(::read(wake.read_end(), &c, 1), -1);
}

// A signal whose handler runs just after the host looked at the signals
// (while it acted on an earlier one): its wake is read by the loop's next
// look at the input, and the host must look again before the loop blocks,
// or the signal waits for the next key.
TEST_F(ByteSource, ASignalJustAfterTheHostLookedIsSeenBeforeTheWait) {
  Pipe in, wake;
  fcntl(wake.read_end(), F_SETFL, O_NONBLOCK);
  Host host;
  InputLoop loop(in.read_end(), wake.read_end(), DecoderOptions{}, host);
  bool noted = false;  // the handler's flag
  int looks = 0;
  host.on_signals = [&] {
    if (++looks == 1) {
      noted = true;
      wake.send(".");
    } else if (noted) {
      noted = false;
      loop.push(Event::of_type(Event::Type::Resize));
    }
  };
  bool waited_with_a_signal_unseen = false;
  host.on_wait = [&] {
    waited_with_a_signal_unseen = waited_with_a_signal_unseen || noted;
    in.send("k");
  };
  EXPECT_EQ(next(loop, host), "Resize");
  EXPECT_FALSE(waited_with_a_signal_unseen);
}

// After a run of size changes everything is drawn once more, but only once
// the input has been quiet: waiting keys come first.
TEST_F(ByteSource, TheSettlingRedrawWaitsForAQuietMoment) {
  Pipe in;
  Host host;
  InputLoop loop(in.read_end(), -1, DecoderOptions{}, host);
  host.on_redraw_all = [&] { in.send("r"); };
  loop.settle_redraw();
  in.send("k");
  EXPECT_EQ(next(loop, host), "Char k U+107");
  EXPECT_EQ(host.calls, Strings{});
  EXPECT_EQ(next(loop, host), "Char r U+114");
  EXPECT_EQ(host.calls, (Strings{"wait", "redraw all"}));
  // Once.
  host.calls.clear();
  host.on_wait = [&] {
    if (host.calls.size() == 1) in.send("z");
  };
  EXPECT_EQ(next(loop, host), "Char z U+122");
  EXPECT_EQ(host.calls, Strings{"wait"});
}

}  // namespace
}  // namespace term

// The file list shows what a fresh read of its folder shows at every focus
// entry, though it reads the folder only when it may have changed: a file
// made, removed or renamed between two entries shows at the second, whether
// the change comes at once (the same second, even the same timestamp tick,
// as the read before it) or once the folder's times have moved on.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/panel_driver.h"

namespace e2e {
namespace {

// File1's inside: rows 14 to 18, from column 7.
std::vector<std::string> listed(const PtySession& s) {
  std::vector<std::string> names;
  for (int r = 14; r <= 18; ++r) {
    std::string t = s.text(r, 7, 17);
    t.erase(t.find_last_not_of(' ') + 1);
    if (!t.empty()) names.push_back(t);
  }
  return names;
}

// Both of the samples folders that make_samples_folder makes.
std::vector<std::string> folders(const PanelRun& p) {
  return {p.dir.file("c:\\kormax\\samples"), p.dir.file("c:/kormax/samples")};
}

// Waits until the folder's last change is more than two seconds old by the
// clock, or 30 ms where it keeps nanoseconds: a read now shares no timestamp
// tick with it, so only the folder's new times can tell of the next change.
void wait_past_ticks(const std::string& folder) {
  for (;;) {
    struct stat st {};
    timespec now{};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    ASSERT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    const bool ns = st.st_mtim.tv_nsec != 0 || st.st_ctim.tv_nsec != 0;
    const timespec& t = st.st_ctim.tv_sec > st.st_mtim.tv_sec ? st.st_ctim : st.st_mtim;
    const long long since =
        (static_cast<long long>(now.tv_sec) - t.tv_sec) * 1000000000LL + (now.tv_nsec - t.tv_nsec);
    if (since > (ns ? 30000000LL : 2100000000LL)) return;
    sched_yield();
  }
}

struct Change {
  const char* what;
  void (*apply)(const std::string& folder);
  std::vector<std::string> after;
};

void touch(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
}

const Change kChanges[] = {
    {"made", [](const std::string& d) { touch(d + "/C.KMX"); }, {"A.KMX", "B.KMX", "C.KMX"}},
    {"removed",
     [](const std::string& d) { ASSERT_EQ(unlink((d + "/A.KMX").c_str()), 0); },
     {"B.KMX", "C.KMX"}},
    {"renamed",
     [](const std::string& d) {
       ASSERT_EQ(rename((d + "/B.KMX").c_str(), (d + "/D.KMX").c_str()), 0);
     },
     {"C.KMX", "D.KMX"}},
    {"renamed over another",
     [](const std::string& d) {
       ASSERT_EQ(rename((d + "/C.KMX").c_str(), (d + "/D.KMX").c_str()), 0);
     },
     {"D.KMX"}},
};

class FileListEntries : public ::testing::TestWithParam<bool> {};

TEST_P(FileListEntries, EveryEntryShowsWhatTheFolderHoldsNow) {
  const bool wait_out_the_tick = GetParam();
  PanelRun p;
  p.make_samples_folder({"A.KMX", "B.KMX"});
  ASSERT_TRUE(p.start()) << p.pty->dump();
  PtySession& s = *p.pty;
  p.key(Key::Tab, 3);
  ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  ASSERT_TRUE(s.wait_until([&] {
    return listed(s) == std::vector<std::string>{"A.KMX", "B.KMX"};
  })) << s.dump();
  for (const Change& c : kChanges) {
    SCOPED_TRACE(c.what);
    for (const std::string& f : folders(p)) {
      if (wait_out_the_tick) wait_past_ticks(f);
    }
    // Out to Text3 and in again: a second entry reads the folder as it was.
    p.key(Key::ShiftTab);
    ASSERT_TRUE(p.focus_on(at::kText3)) << s.dump();
    p.key(Key::Tab);
    ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
    for (const std::string& f : folders(p)) {
      if (wait_out_the_tick) wait_past_ticks(f);
      c.apply(f);
    }
    p.key(Key::ShiftTab);
    ASSERT_TRUE(p.focus_on(at::kText3)) << s.dump();
    p.key(Key::Tab);
    ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
    EXPECT_TRUE(s.wait_until([&] { return listed(s) == c.after; })) << s.dump();
  }
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, FileListEntries, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param_info) {
                           return std::string(param_info.param ? "OnceTheTickIsPast" : "AtOnce");
                         });

// A focused list with nothing selected shows where the focus is without
// looking like a selection: its top row keeps the list's colours and is
// outlined in the border; a selection is drawn in other colours, and its
// row is not outlined. On a terminal of 16 colours and on a monochrome one,
// where the highlight is reverse video.
class FileListFocus : public ::testing::TestWithParam<const char*> {};

TEST_P(FileListFocus, TheFocusRowWithoutASelectionIsOutlinedNotHighlighted) {
  PanelRun p;
  p.make_samples_folder({"A.KMX", "B.KMX"});
  std::map<std::string, std::optional<std::string>> env;
  if (std::string(GetParam()) == "mono") env["NO_COLOR"] = "1";
  ASSERT_TRUE(p.start(env)) << p.pty->dump();
  PtySession& s = *p.pty;
  auto look = [&](int row) {
    std::vector<std::pair<int, int>> cells;
    for (int c = 7; c < 24; ++c) cells.emplace_back(s.fg(row, c), s.bg(row, c));
    return cells;
  };
  auto outlined = [&](int row) {
    return s.text(row, 6, 1) == "\u25ba" && s.text(row, 24, 1) == "\u25c4";
  };
  p.key(Key::Tab, 3);
  ASSERT_TRUE(p.focus_on(at::kFile1)) << s.dump();
  ASSERT_TRUE(s.wait_until([&] { return listed(s).size() == 2 && outlined(14); })) << s.dump();
  EXPECT_EQ(look(14), look(15)) << s.dump();
  EXPECT_FALSE(outlined(15)) << s.dump();
  EXPECT_EQ(s.cursor().row, 14);
  EXPECT_EQ(s.text(11, 7, 5), "     ");

  p.key(Key::Down);
  ASSERT_TRUE(s.wait_for_text(11, "A.KMX", 2000)) << s.dump();
  EXPECT_NE(look(14), look(15)) << s.dump();
  EXPECT_FALSE(outlined(14)) << s.dump();
  EXPECT_EQ(s.text(14, 6, 1), "\u2502") << s.dump();
  p.click(kClickExit);
  EXPECT_EQ(s.wait_exit(3000).shell_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Looks, FileListFocus, ::testing::Values("colour", "mono"), term_test_name);

}  // namespace
}  // namespace e2e

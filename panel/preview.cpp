/*
 * Draws the command line preview below a form. attach_preview sets two callbacks on the form, for
 * the height and the drawing, and returns a third that records a saved file; the last two share
 * one PreviewCache. Each drawing reads the controls into a snapshot, and only a changed snapshot
 * or height sends it through go_verdict and preview_rows, which wraps the text with wrap_cells.
 */
#include "panel/preview.h"

#include <algorithm>
#include <memory>

#include "cells/screen.h"

namespace panel {

namespace {

bool blank_at(std::string_view text, std::size_t pos) {
  return pos < text.size() && text[pos] == ' ';
}

// What the preview last drew from, and what it drew; and the file a save
// wrote, with the controls as they were then.
struct PreviewCache {
  // Needed because a first reading could equal the default snapshot, and then nothing would mark
  // the rows as still to be built.
  bool built = false;
  PanelSnapshot snapshot;
  int text_rows = 0;
  std::vector<std::string> rows;
  std::string written;
  PanelSnapshot written_with;
};

void draw_preview(const forms::Form& f, const PanelReader& read, PreviewCache& cache,
                  cells::Screen& screen, int top, int rows) {
  const cells::TextLocale& locale = f.locale();
  const int text_rows = rows - 1;
  PanelSnapshot now = read();
  if (!cache.built || text_rows != cache.text_rows || !(now == cache.snapshot)) {
    cache.rows = preview_rows(locale, go_verdict(locale, now), cells::kScreenCols, text_rows);
    cache.snapshot = std::move(now);
    cache.text_rows = text_rows;
    cache.built = true;
  }
  // A change of any control since the save takes its note away.
  if (!cache.written.empty() && !(cache.snapshot == cache.written_with)) cache.written.clear();
  const uint8_t colours = cells::attr(f.bg, f.fg);
  screen.fill(top, 0, rows, cells::kScreenCols, U' ', colours);
  screen.text(top, 0, preview_title(locale, cache.written), locale, colours);
  const int shown = std::min<int>(text_rows, static_cast<int>(cache.rows.size()));
  for (int i = 0; i < shown; ++i)
    screen.text(top + 1 + i, 0, cache.rows[static_cast<std::size_t>(i)], locale, colours);
  // Rows that do not fit: the last cell shown says there is more.
  if (shown < static_cast<int>(cache.rows.size()))
    screen.put(top + shown, cells::kScreenCols - 1, cells::glyph::kArrowRight, colours);
}

}  // namespace

std::vector<std::string> wrap_cells(const cells::TextLocale& locale, std::string_view text,
                                    int width, bool at_blanks) {
  width = std::max(width, 2);  // a wide character always fits
  std::vector<std::string> rows;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos, after_blank = std::string_view::npos;
    int cells = 0;
    while (end < text.size()) {
      const int w = cells::group_width(locale, text, end);
      // Each row must take at least one group: with end still at pos, the outer loop would never
      // advance.
      if (cells + w > width) break;
      const std::size_t next = cells::next_group(locale, text, end);
      // Points past the blank, so a cut there leaves the blank at the row's end and no text is
      // lost. At width 8, "kormax -i" gives "kormax " and "-i".
      if (blank_at(text, end)) after_blank = next;
      cells += w;
      end = next;
    }
    // A cut inside a word moves back to the last blank of the row.
    if (at_blanks && end < text.size() && !blank_at(text, end) &&
        after_blank != std::string_view::npos)
      end = after_blank;
    rows.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return rows;
}

std::vector<std::string> preview_rows(const cells::TextLocale& locale, const GoVerdict& verdict,
                                      int width, int max_rows) {
  auto wrapped = [&](const std::string& text, int rows) {
    std::vector<std::string> out = wrap_cells(locale, text, width);
    if (static_cast<int>(out.size()) > rows) out = wrap_cells(locale, text, width, false);
    return out;
  };
  if (verdict.launches()) return wrapped(verdict.launch, max_rows);
  // The message takes its rows first and the detail is fitted into what remains. The result can
  // still exceed max_rows; draw_preview then marks the last row shown.
  std::vector<std::string> rows = wrap_cells(locale, verdict.message, width);
  for (std::string& r : wrapped(verdict.detail, max_rows - static_cast<int>(rows.size())))
    rows.push_back(std::move(r));
  return rows;
}

std::string preview_title(const cells::TextLocale& locale, const std::string& written_path) {
  std::string title = kPreviewTitle;
  if (written_path.empty()) return title;
  // The 2 keeps at least two blanks between title and note; the padding below adds it back, which
  // makes the note end at the last column.
  const int room = cells::kScreenCols - cells::text_width(locale, title) - 2;
  std::string note = "Wrote " + written_path;
  // With no slash in the path, rfind gives npos, and npos + 1 is 0, so the whole path stays.
  if (cells::text_width(locale, note) > room)
    note = "Wrote " + written_path.substr(written_path.rfind('/') + 1);
  if (cells::text_width(locale, note) > room) return title;
  return title +
         std::string(static_cast<std::size_t>(room - cells::text_width(locale, note) + 2), ' ') +
         note;
}

int preview_height(int spare) {
  return spare < 2 ? 0 : std::min(spare, kPreviewRows);
}

WrittenNote attach_preview(forms::Form& f, PanelReader read) {
  auto cache = std::make_shared<PreviewCache>();
  f.rows_below = preview_height;
  // The form is held by reference in its own callback, so it must stay at the same address while
  // that is set.
  f.draw_below = [&f, read, cache](cells::Screen& screen, int top, int rows) {
    draw_preview(f, read, *cache, screen, top, rows);
  };
  return [read, cache](const std::string& path) {
    cache->written = path;
    // Reads the controls at the time of the call, so the call belongs right after the save, before
    // a control can change.
    cache->written_with = read();
  };
}

}  // namespace panel

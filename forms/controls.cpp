#include "forms/controls.h"

#include <algorithm>

#include "forms/error.h"

namespace forms {

using cells::attr;
using cells::attr_bg;
using cells::decode_char;
using cells::drawn;
using cells::find_prefixed;
using cells::group_width;
using cells::kInvalidChar;
using cells::monotonic_ms;
using cells::NameList;
using cells::next_group;
using cells::prev_group;
using cells::text_width;
using cells::TextLocale;
using cells::TypeAhead;
using cells::utf8;
using term::Event;
using term::Key;
using term::MouseAction;
namespace glyph = cells::glyph;
namespace scheme = cells::scheme;

namespace {

// A row of items with the one under focus or selection highlighted.
uint8_t highlight(const DrawContext& dc) {
  return attr(dc.scheme.entry[scheme::kFocusBg], dc.scheme.entry[scheme::kFocusFg]);
}

}  // namespace

uint64_t new_stamp() {
  static uint64_t last = 0;
  return ++last;
}

const TextLocale& Control::text_locale() const {
  static const TextLocale kUtf8;
  return form ? form->locale() : kUtf8;
}

int aligned_offset(Align align, int n, int w) {
  if (n >= w) return 0;
  switch (align) {
    case Align::Left:
      return 0;
    case Align::Right:
      return w - n;
    case Align::Center:
      return (w - n) / 2;  // the odd spare cell goes to the right
  }
  return 0;
}

// ---------------------------------------------------------------- Label

void Label::draw(const DrawContext& dc) const {
  const Rect& r = dc.rect;
  dc.screen.fill(r.row, r.col, r.height, r.width, U' ', colours());
  Rect in = r;
  if (border) {
    dc.screen.box(r.row, r.col, r.height, r.width, colours());
    in = Rect{r.row + 1, r.col + 1, r.height - 2, r.width - 2};
  }
  dc.text(in.row, in.col + aligned_offset(align, text_width(dc.locale, caption_), in.width),
          caption_, colours(), std::min(in.col + in.width, dc.clip_col_end));
}

void Label::look(Digest& d, int row, bool) const {
  d.add(border);
  if (row == (border ? 1 : 0)) d.add(caption_stamp_).add(static_cast<uint64_t>(align));
}

// ---------------------------------------------------------------- TextBox

namespace {

// What may be typed or pasted into a text box: no control character, no
// invalid byte, nothing that would be drawn as the stand-in (but the
// stand-in itself). Outside UTF-8, c is one byte of the text, and the locale
// says whether a byte past ASCII prints: 0x80 is a box character in KOI8-R
// and the euro sign in CP1252, but a C1 control in Latin-1, and 0xAD is
// Latin-1's soft hyphen, which shows nothing.
bool typable(const TextLocale& locale, char32_t c) {
  if (!locale.is_utf8()) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    if (c > 0xFF) return false;
    const char byte = static_cast<char>(c);
    std::size_t len;
    c = decode_char(locale, std::string_view(&byte, 1), 0, &len);
    if (c == kInvalidChar) return false;
  }
  return c == glyph::kStandIn || drawn(c).ch != glyph::kStandIn;
}

std::string typed_bytes(const TextLocale& locale, char32_t c) {
  return locale.is_utf8() ? utf8(c) : std::string(1, static_cast<char>(c));
}

// The start of the drawn group that holds the byte at pos.
std::size_t group_start(const TextLocale& locale, std::string_view t, std::size_t pos) {
  if (pos == 0 || pos >= t.size()) return pos;
  std::size_t len;
  return drawn(decode_char(locale, t, pos, &len)).width == 0 ? prev_group(locale, t, pos) : pos;
}

// Ctrl-Left and Ctrl-Right move over words of letters and digits (every
// character beyond ASCII counts as a letter); Ctrl-W takes back to a blank.
bool word_group(std::string_view t, std::size_t pos) {
  const auto b = static_cast<unsigned char>(t[pos]);
  return b >= 0x80 || (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

bool blank_group(std::string_view t, std::size_t pos) {
  return t[pos] == ' ';
}

template <class Pred>
std::size_t back_while(const TextLocale& locale, std::string_view t, std::size_t pos, Pred pred,
                       bool want) {
  for (std::size_t p; pos > 0 && pred(t, p = prev_group(locale, t, pos)) == want;) pos = p;
  return pos;
}

std::size_t word_left(const TextLocale& locale, std::string_view t, std::size_t pos) {
  return back_while(locale, t, back_while(locale, t, pos, word_group, false), word_group, true);
}

std::size_t word_right(const TextLocale& locale, std::string_view t, std::size_t pos) {
  while (pos < t.size() && !word_group(t, pos)) pos = next_group(locale, t, pos);
  while (pos < t.size() && word_group(t, pos)) pos = next_group(locale, t, pos);
  return pos;
}

std::size_t blank_word_start(const TextLocale& locale, std::string_view t, std::size_t pos) {
  return back_while(locale, t, back_while(locale, t, pos, blank_group, true), blank_group, false);
}

}  // namespace

void TextBox::keep_caret_visible() {
  if (caret_ <= scroll_) {
    scroll_ = caret_;
    return;
  }
  // The earliest first group that still shows the caret's group whole: found
  // walking back from the caret, never further than the box is wide.
  const TextLocale& locale = text_locale();
  int room = std::max(1, inner_width()) - group_width(locale, text_, caret_);
  std::size_t first = caret_;
  while (first > scroll_) {
    const std::size_t p = prev_group(locale, text_, first);
    room -= group_width(locale, text_, p);
    if (room < 0) break;
    first = p;
  }
  scroll_ = first;
}

void TextBox::set_text(std::string t) {
  const bool changed = t != text_;
  text_ = std::move(t);
  text_stamp_ = new_stamp();
  caret_ = 0;
  scroll_ = 0;
  selected_ = false;
  if (changed) raise(on_change);
}

void TextBox::edit(std::size_t from, std::size_t to, const std::string& bytes) {
  const bool changed = text_.compare(from, to - from, bytes) != 0;
  text_.replace(from, to - from, bytes);
  text_stamp_ = new_stamp();
  caret_ = from + bytes.size();
  selected_ = false;
  // A mark typed at the first shown group joins the group before it.
  if (scroll_ >= from) scroll_ = group_start(text_locale(), text_, from);
  keep_caret_visible();
  fill_view();
  if (changed) raise(on_change);
}

void TextBox::put_in(const std::string& bytes) {
  if (selected_)
    edit(0, text_.size(), bytes);
  else
    edit(caret_, caret_, bytes);
}

void TextBox::fill_view() {
  // The cells that the text from the first shown group to its end takes,
  // with the cell after the end where the caret may stand; counted no
  // further than the box is wide, so a long text costs no more.
  const TextLocale& locale = text_locale();
  const int inner = std::max(1, inner_width());
  int used = 1;
  for (std::size_t p = scroll_; p < text_.size() && used <= inner; p = next_group(locale, text_, p))
    used += group_width(locale, text_, p);
  while (scroll_ > 0 && used < inner) {
    const std::size_t p = prev_group(locale, text_, scroll_);
    used += group_width(locale, text_, p);
    if (used > inner) break;
    scroll_ = p;
  }
}

void TextBox::draw(const DrawContext& dc) const {
  const Rect& r = dc.rect;
  dc.screen.fill(r.row, r.col, r.height, r.width, U' ', colours());
  dc.screen.box(r.row, r.col, r.height, r.width, colours());
  const uint8_t a = selected_ && dc.focused ? highlight(dc) : colours();
  // The screen decodes only what fits, so a very long text is cheap to draw.
  dc.text(r.row + 1, r.col + 1, std::string_view(text_).substr(scroll_), a,
          r.col + 1 + inner_width());
}

void TextBox::look(Digest& d, int row, bool focused) const {
  if (row == 1) d.add(text_stamp_).add(scroll_).add(selected_ && focused);
}

std::pair<int, int> TextBox::cursor() const {
  const TextLocale& locale = text_locale();
  int col = 1;
  for (std::size_t p = scroll_; p < caret_; p = next_group(locale, text_, p))
    col += group_width(locale, text_, p);
  return {1, col};
}

void TextBox::focus_entered(bool tabbed) {
  if (!tabbed) return;
  // The caret stays at the start, so the selection shows from its start.
  selected_ = true;
  caret_ = scroll_ = 0;
}

void TextBox::focus_left() {
  selected_ = false;
  caret_ = scroll_ = 0;
}

bool TextBox::key(const Event& e) {
  const TextLocale& locale = text_locale();
  const std::size_t end = text_.size();
  std::size_t to = caret_;  // where a move takes the caret
  switch (e.key) {
    case Key::Char:
      if (e.alt || !typable(locale, e.ch)) return false;
      put_in(typed_bytes(locale, e.ch));
      return true;
    case Key::Backspace:
    case Key::Delete:
      if (selected_)
        edit(0, end, "");
      else if (e.key == Key::Backspace && caret_ > 0)
        edit(prev_group(locale, text_, caret_), caret_, "");
      else if (e.key == Key::Delete && caret_ < end)
        edit(caret_, next_group(locale, text_, caret_), "");
      return true;
    case Key::Left:
      // A plain arrow ends a selection at its edge.
      if (selected_ && !e.ctrl)
        to = 0;
      else if (caret_ > 0)
        to = e.ctrl ? word_left(locale, text_, caret_) : prev_group(locale, text_, caret_);
      break;
    case Key::Right:
      if (selected_ && !e.ctrl)
        to = end;
      else if (caret_ < end)
        to = e.ctrl ? word_right(locale, text_, caret_) : next_group(locale, text_, caret_);
      break;
    case Key::Home:
      to = 0;
      break;
    case Key::End:
      to = end;
      break;
    case Key::Control:
      switch (e.ch) {
        case 'a':
          to = 0;
          break;
        case 'e':
          to = end;
          break;
        case 'u':
          edit(0, caret_, "");
          return true;
        case 'k':
          edit(caret_, end, "");
          return true;
        case 'w':
          edit(blank_word_start(locale, text_, caret_), caret_, "");
          return true;
        default:
          return false;
      }
      break;
    default:
      return false;
  }
  selected_ = false;
  caret_ = to;
  keep_caret_visible();
  return true;
}

void TextBox::mouse(const Event& e, int r, int c) {
  if (e.mouse != MouseAction::Press) return;
  selected_ = false;
  if (r != 1) return;
  // The caret goes before the group drawn in the clicked cell.
  const TextLocale& locale = text_locale();
  c = std::min(c, inner_width());
  std::size_t p = scroll_;
  for (int col = 1; p < text_.size();) {
    col += group_width(locale, text_, p);
    if (col > c) break;
    p = next_group(locale, text_, p);
  }
  caret_ = p;
  keep_caret_visible();
}

void TextBox::paste(const std::string& text) {
  // Only what can be typed lands in a one-line box: line ends, tabs and
  // escape sequences of a paste are dropped.
  const TextLocale& locale = text_locale();
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t p = 0, len; p < text.size(); p += len) {
    char32_t c = decode_char(locale, text, p, &len);
    if (!locale.is_utf8()) c = static_cast<unsigned char>(text[p]);
    if (typable(locale, c)) kept.append(text, p, len);
  }
  if (kept.empty()) return;
  put_in(kept);
}

// ---------------------------------------------------------------- ListBox

void ListBox::set_list_index(int index) {
  if (index < -1 || index >= count()) throw RuntimeError(msg::kInvalidIndex);
  index_ = index;
  if (index_ >= 0) scroll_to(index_);
}

void ListBox::scroll_to(int index) {
  const int rows = std::max(1, visible_rows());
  if (index < top_) top_ = index;
  if (index >= top_ + rows) top_ = index - rows + 1;
}

void ListBox::select(int index) {
  const int n = count();
  if (n == 0) return;
  index = std::clamp(index, 0, n - 1);
  const bool changed = index != index_;
  index_ = index;
  scroll_to(index_);
  if (changed) raise(on_click);
}

void ListBox::draw(const DrawContext& dc) const {
  const Rect& r = dc.rect;
  dc.screen.fill(r.row, r.col, r.height, r.width, U' ', colours());
  dc.screen.box(r.row, r.col, r.height, r.width, colours());
  const int rows = visible_rows(), inner = r.width - 2;
  const NameList& items = names();
  const int n = static_cast<int>(items.size());
  for (int i = 0; i < rows && top_ + i < n; ++i) {
    const int item = top_ + i;
    uint8_t a = colours();
    if (item == index_)
      a = dc.focused ? highlight(dc)
                     : attr(dc.scheme.entry[scheme::kSelectBg], dc.scheme.entry[scheme::kSelectFg]);
    dc.screen.fill(r.row + 1 + i, r.col + 1, 1, inner, U' ', a);
    dc.text(r.row + 1 + i, r.col + 1, items[static_cast<std::size_t>(item)], a, r.col + 1 + inner);
  }
  // With the focus and nothing selected, the focus row (the top row in view,
  // where the cursor stands) is outlined in the border and keeps the list's
  // colours: it is where the next arrow key lands, not a selection, on a
  // terminal of any colours.
  if (dc.focused && index_ < 0 && n > 0 && rows > 0) {
    dc.screen.put(r.row + 1, r.col, glyph::kArrowRight, colours());
    dc.screen.put(r.row + 1, r.col + r.width - 1, glyph::kArrowLeft, colours());
  }
  // Markers in the right border say there is more above or below.
  if (top_ > 0) dc.screen.put(r.row + 1, r.col + r.width - 1, glyph::kArrowUp, colours());
  if (top_ + rows < n)
    dc.screen.put(r.row + r.height - 2, r.col + r.width - 1, glyph::kArrowDown, colours());
}

// An item row shows its item, lit as the selection or not; the top item row
// also the focus row's outline and the marker of more above, the bottom one
// the marker of more below.
void ListBox::look(Digest& d, int row, bool focused) const {
  const int n = count(), rows = visible_rows();
  if (rows < 1) {
    // Too low for a row of items: the markers fall on the borders.
    d.add(items_stamp_).add(static_cast<uint64_t>(index_)).add(static_cast<uint64_t>(top_));
    d.add(focused);
    return;
  }
  if (row < 1 || row > rows) return;  // a border row: the place and colours alone
  const int item = top_ + row - 1;
  if (item < n) d.add(items_stamp_).add(static_cast<uint64_t>(item));
  d.add(item == index_ ? (focused ? 1u : 2u) : 0u);
  if (row == 1) d.add(focused && index_ < 0 && n > 0).add(top_ > 0);
  if (row == rows) d.add(top_ + rows < n);
}

std::pair<int, int> ListBox::cursor() const {
  const int row = index_ >= top_ && index_ < top_ + visible_rows() ? index_ - top_ : 0;
  return {1 + row, 1};
}

bool ListBox::key(const Event& e) {
  if (e.key == Key::Char) return type_ahead(e);
  type_ahead_.drop();
  // A page keeps one row of the old page in sight.
  const int step = std::max(1, visible_rows() - 1);
  const int n = count();
  const int at = index_;
  // With nothing selected, Up and Down select the focus row, PageDown a page under it.
  switch (e.key) {
    case Key::Up:
      select(at < 0 ? top_ : at - 1);
      return true;
    case Key::Down:
      select(at < 0 ? top_ : at + 1);
      return true;
    case Key::PageUp:
      select(at < 0 ? top_ : at - step);
      return true;
    case Key::PageDown:
      select(at < 0 ? top_ + step : at + step);
      return true;
    case Key::Home:
      select(0);
      return true;
    case Key::End:
      select(n - 1);
      return true;
    default:
      return false;
  }
}

// The search starts at the selected entry, or after it for a one-character
// prefix; with nothing selected, at the focus row.
bool ListBox::type_ahead(const Event& e) {
  if (e.alt) return false;
  const TextLocale& locale = text_locale();
  const TypeAhead::Search s = type_ahead_.typed(locale, e.ch, clock ? clock() : monotonic_ms());
  if (s.prefix.empty()) return false;
  // find_prefixed wraps a start past the end round to the first entry.
  const int from = index_ < 0 ? top_ : index_ + (s.from_next ? 1 : 0);
  const int found = find_prefixed(locale, names(), static_cast<std::size_t>(from), s.prefix);
  if (found < 0)
    type_ahead_.drop();
  else
    select(found);
  return true;
}

void ListBox::mouse(const Event& e, int r, int) {
  type_ahead_.drop();
  const int n = count();
  const int rows = std::max(1, visible_rows());
  if (e.mouse == MouseAction::WheelUp) {
    top_ = std::max(0, top_ - 3);
  } else if (e.mouse == MouseAction::WheelDown) {
    top_ = std::max(0, std::min(top_ + 3, n - rows));
  } else if (r >= 1 && r <= rows && top_ + r - 1 < n) {
    select(top_ + r - 1);
  }
}

}  // namespace forms

namespace forms {

// ---------------------------------------------------------------- Frame

void Frame::draw(const DrawContext& dc) const {
  const Rect& r = dc.rect;
  dc.screen.fill(r.row, r.col, r.height, r.width, U' ', colours());
  dc.screen.box(r.row, r.col, r.height, r.width, colours());
}

// ---------------------------------------------------------------- OptionButton

// The caption takes the focus colours while the control has the focus.
void MarkedControl::draw_marked(const DrawContext& dc, const char* marker) const {
  const Rect& r = dc.rect;
  const int end = std::min(r.col + r.width, dc.clip_col_end);
  dc.screen.fill(r.row, r.col, 1, end - r.col, U' ', colours());
  dc.text(r.row, r.col, marker, colours(), end);
  dc.text(r.row, r.col + 4, caption_, dc.focused ? highlight(dc) : colours(), end);
}

std::vector<OptionButton*> OptionButton::group() const {
  std::vector<OptionButton*> out;
  for (const auto& c : form->controls())
    if (auto* o = dynamic_cast<OptionButton*>(c.get()); o && o->container == container)
      out.push_back(o);
  std::stable_sort(out.begin(), out.end(),
                   [](const OptionButton* a, const OptionButton* b) { return a->top < b->top; });
  return out;
}

void OptionButton::set_value(int v) {
  if (v == 0 || value_ != 0) return;
  for (OptionButton* o : group()) o->value_ = 0;
  value_ = -1;
}

void OptionButton::draw(const DrawContext& dc) const {
  draw_marked(dc, value_ ? "(*) " : "( ) ");
}

bool OptionButton::key(const Event& e) {
  int step = 0;
  if (e.key == Key::Up || e.key == Key::Left) step = -1;
  if (e.key == Key::Down || e.key == Key::Right) step = 1;
  if (e.key == Key::Char && e.ch == U' ' && !e.alt) {
    set_value(-1);
    raise(on_click);
    return true;
  }
  if (step == 0) return false;
  const std::vector<OptionButton*> g = group();
  const int n = static_cast<int>(g.size());
  const int at = static_cast<int>(std::find(g.begin(), g.end(), this) - g.begin());
  OptionButton* next = g[static_cast<std::size_t>((at + step + n) % n)];
  next->set_value(-1);
  form->set_focus(next);
  raise(next->on_click);
  return true;
}

void OptionButton::mouse(const Event& e, int, int) {
  if (e.mouse != MouseAction::Press) return;
  set_value(-1);
  raise(on_click);
}

// ---------------------------------------------------------------- CheckBox

void CheckBox::set_value(int v) {
  if (v < 0 || v > 2) throw RuntimeError(msg::kInvalidValue);
  value_ = v;
}

void CheckBox::toggle() {
  value_ = value_ == 0 ? 1 : 0;
  raise(on_click);
}

void CheckBox::draw(const DrawContext& dc) const {
  draw_marked(dc, value_ == 1 ? "[X] " : value_ == 2 ? "[-] " : "[ ] ");
}

bool CheckBox::key(const Event& e) {
  if (e.key != Key::Char || e.ch != U' ' || e.alt) return false;
  toggle();
  return true;
}

void CheckBox::mouse(const Event& e, int, int) {
  if (e.mouse == MouseAction::Press) toggle();
}

// ---------------------------------------------------------------- HScrollBar

void HScrollBar::set_value(int v) {
  if (v < min || v > max) throw RuntimeError(msg::kInvalidValue);
  if (v == value_) return;
  value_ = v;
  raise(on_change);
}

void HScrollBar::step_to(int v) {
  set_value(std::clamp(v, min, max));
}

int HScrollBar::thumb_col() const {
  const int track = width - 2;
  if (track <= 1 || max == min) return 1;
  return 1 + ((value_ - min) * (track - 1) * 2 + (max - min)) / (2 * (max - min));
}

void HScrollBar::draw(const DrawContext& dc) const {
  const Rect& r = dc.rect;
  const uint8_t track =
      attr(dc.scheme.entry[scheme::kScrollBg], dc.scheme.entry[scheme::kScrollFg]);
  const uint8_t thumb = attr(dc.scheme.entry[scheme::kThumbBg], dc.scheme.entry[scheme::kThumbFg]);
  dc.screen.fill(r.row, r.col + 1, 1, r.width - 2, glyph::kShade, track);
  dc.screen.put(r.row, r.col, glyph::kArrowLeft, thumb);
  dc.screen.put(r.row, r.col + r.width - 1, glyph::kArrowRight, thumb);
  dc.screen.put(r.row, r.col + thumb_col(), U' ', thumb);
}

bool HScrollBar::key(const Event& e) {
  switch (e.key) {
    case Key::Left:
    case Key::Up:
      step_to(value_ - small_step);
      return true;
    case Key::Right:
    case Key::Down:
      step_to(value_ + small_step);
      return true;
    case Key::PageUp:
      step_to(value_ - large_step);
      return true;
    case Key::PageDown:
      step_to(value_ + large_step);
      return true;
    case Key::Home:
      step_to(min);
      return true;
    case Key::End:
      step_to(max);
      return true;
    default:
      return false;
  }
}

void HScrollBar::mouse(const Event& e, int, int c) {
  if (e.mouse != MouseAction::Press) return;
  if (c == 0)
    step_to(value_ - small_step);
  else if (c == width - 1)
    step_to(value_ + small_step);
  else if (c < thumb_col())
    step_to(value_ - large_step);
  else if (c > thumb_col())
    step_to(value_ + large_step);
}

// ---------------------------------------------------------------- CommandButton

char32_t CommandButton::access_key() const {
  const std::size_t amp = caption_.find('&');
  if (amp == std::string::npos || amp + 1 >= caption_.size()) return 0;
  const unsigned char c = static_cast<unsigned char>(caption_[amp + 1]);
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

void CommandButton::draw(const DrawContext& dc) const {
  const Rect& r = dc.rect;
  const uint8_t normal = attr(bg, dc.scheme.entry[scheme::kButtonFg]);
  const uint8_t a = dc.focused ? highlight(dc) : normal;
  dc.screen.fill(r.row, r.col, r.height, r.width, U' ', normal);
  std::string shown = caption_;
  const std::size_t amp = shown.find('&');
  const bool keyed = amp != std::string::npos && amp + 1 < shown.size();
  if (keyed) shown.erase(amp, 1);
  const int row = r.row + (r.height - 1) / 2;
  if (dc.focused) dc.screen.fill(row, r.col, 1, r.width, U' ', a);
  const int col = r.col + aligned_offset(Align::Center, text_width(dc.locale, shown), r.width);
  dc.text(row, col, shown, a, r.col + r.width);
  if (keyed) {
    const std::string_view key =
        std::string_view(shown).substr(amp, next_group(dc.locale, shown, amp) - amp);
    dc.text(row, col + text_width(dc.locale, std::string_view(shown).substr(0, amp)), key,
            attr(attr_bg(a), dc.scheme.entry[scheme::kAccessKey]), r.col + r.width);
  }
}

std::pair<int, int> CommandButton::cursor() const {
  return {(height - 1) / 2, 0};
}

bool CommandButton::key(const Event& e) {
  if (e.key == Key::Enter || (e.key == Key::Char && e.ch == U' ' && !e.alt)) {
    press();
    return true;
  }
  return false;
}

// The press only takes the focus; the form hands the release over only when
// it comes over the button that had the press.
void CommandButton::mouse(const Event& e, int, int) {
  if (e.mouse == MouseAction::Release) press();
}

}  // namespace forms

#include "forms/controls.h"

#include <algorithm>

#include "forms/error.h"
#include "forms/form.h"

namespace forms {

namespace {

// A row of items with the one under focus or selection highlighted.
uint8_t highlight(const DrawContext& dc) {
  return attr(dc.scheme.entry[scheme::kFocusBg], dc.scheme.entry[scheme::kFocusFg]);
}

}  // namespace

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
  const std::u32string chars = display_chars(caption_);
  const int n = static_cast<int>(chars.size());
  dc.screen.text(in.row, in.col + aligned_offset(align, n, in.width), chars, colours(),
                 std::min(in.col + in.width, dc.clip_col_end));
}

// ---------------------------------------------------------------- TextBox

std::size_t TextBox::chars_before(std::size_t offset) const {
  std::size_t n = 0;
  for (std::size_t p = scroll_; p < offset; p = next_char(text_, p)) ++n;
  return n;
}

void TextBox::keep_caret_visible() {
  const std::size_t w = static_cast<std::size_t>(std::max(1, inner_width()));
  if (caret_ < scroll_) scroll_ = caret_;
  // Step the first shown character forward until the caret fits, one cell
  // kept free for the caret at the end of the text. Counted once, so that a
  // paste of a long text costs its length, not its square.
  for (std::size_t n = chars_before(caret_); n >= w; --n) scroll_ = next_char(text_, scroll_);
}

void TextBox::set_text(std::string t) {
  text_ = std::move(t);
  caret_ = 0;
  scroll_ = 0;
}

void TextBox::insert(const std::string& bytes) {
  text_.insert(caret_, bytes);
  caret_ += bytes.size();
  keep_caret_visible();
}

void TextBox::draw(const DrawContext& dc) const {
  const Rect& r = dc.rect;
  dc.screen.fill(r.row, r.col, r.height, r.width, U' ', colours());
  dc.screen.box(r.row, r.col, r.height, r.width, colours());
  const std::string_view shown = std::string_view(text_).substr(scroll_);
  // Decoding only what fits keeps a very long text cheap to draw.
  std::u32string chars;
  for (std::size_t p = 0; p < shown.size() && static_cast<int>(chars.size()) < inner_width();) {
    const std::size_t n = next_char(shown, p);
    chars += display_chars(shown.substr(p, n - p));
    p = n;
  }
  dc.screen.text(r.row + 1, r.col + 1, chars, colours(), r.col + 1 + inner_width());
}

std::pair<int, int> TextBox::cursor() const {
  return {1, 1 + static_cast<int>(chars_before(caret_))};
}

bool TextBox::key(const Event& e) {
  switch (e.key) {
    case Key::Char:
      if (e.alt || e.ch < 0x20 || e.ch == 0x7F) return false;
      insert(utf8(e.ch));
      return true;
    case Key::Left:
      if (caret_ > 0) {
        std::size_t p = 0, prev = 0;
        while (p < caret_) prev = p, p = next_char(text_, p);
        caret_ = prev;
      }
      break;
    case Key::Right:
      if (caret_ < text_.size()) caret_ = next_char(text_, caret_);
      break;
    case Key::Home:
      caret_ = 0;
      break;
    case Key::End:
      caret_ = text_.size();
      break;
    case Key::Backspace:
      if (caret_ > 0) {
        const std::size_t end = caret_;
        key(Event::key_event(Key::Left));
        text_.erase(caret_, end - caret_);
      }
      break;
    case Key::Delete:
      if (caret_ < text_.size()) text_.erase(caret_, next_char(text_, caret_) - caret_);
      break;
    default:
      return false;
  }
  keep_caret_visible();
  return true;
}

void TextBox::mouse(const Event& e, int r, int c) {
  if (e.mouse != MouseAction::Press || r != 1) return;
  std::size_t p = scroll_;
  for (int i = 1; i < c && p < text_.size(); ++i) p = next_char(text_, p);
  caret_ = p;
  keep_caret_visible();
}

void TextBox::paste(const std::string& text) {
  // Only printable characters land in a one-line box: line ends, tabs and
  // escape sequences of a paste are dropped.
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t p = 0; p < text.size();) {
    const std::size_t n = next_char(text, p);
    const std::string_view one(text.data() + p, n - p);
    if (display_chars(one)[0] != glyph::kStandIn || one == utf8(glyph::kStandIn)) kept.append(one);
    p = n;
  }
  insert(kept);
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
    dc.screen.text(r.row + 1 + i, r.col + 1, items[item], a, r.col + 1 + inner);
  }
  // Markers in the right border say there is more above or below.
  if (top_ > 0) dc.screen.put(r.row + 1, r.col + r.width - 1, glyph::kArrowUp, colours());
  if (top_ + rows < n)
    dc.screen.put(r.row + r.height - 2, r.col + r.width - 1, glyph::kArrowDown, colours());
}

std::pair<int, int> ListBox::cursor() const {
  const int row = index_ >= top_ && index_ < top_ + visible_rows() ? index_ - top_ : 0;
  return {1 + row, 1};
}

bool ListBox::key(const Event& e) {
  // A page keeps one row of the old page in sight.
  const int step = std::max(1, visible_rows() - 1);
  const int n = count();
  const int at = index_;
  switch (e.key) {
    case Key::Up:
      select(at < 0 ? 0 : at - 1);
      return true;
    case Key::Down:
      select(at + 1);
      return true;
    case Key::PageUp:
      select(at < 0 ? 0 : at - step);
      return true;
    case Key::PageDown:
      select(at < 0 ? step : at + step);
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

void ListBox::mouse(const Event& e, int r, int) {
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
  dc.screen.text(r.row, r.col, std::string_view(marker), colours(), end);
  dc.screen.text(r.row, r.col + 4, std::u32string_view(display_chars(caption_)),
                 dc.focused ? highlight(dc) : colours(), end);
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
  OptionButton* next = g[(at + step + n) % n];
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
  std::string shown;
  int key_at = -1;
  for (std::size_t i = 0; i < caption_.size(); ++i) {
    if (caption_[i] == '&' && key_at < 0 && i + 1 < caption_.size()) {
      key_at = static_cast<int>(shown.size());
      continue;
    }
    shown.push_back(caption_[i]);
  }
  const std::u32string chars = display_chars(shown);
  const int n = static_cast<int>(chars.size());
  const int row = r.row + (r.height - 1) / 2;
  if (dc.focused) dc.screen.fill(row, r.col, 1, r.width, U' ', a);
  const int col = r.col + aligned_offset(Align::Center, n, r.width);
  dc.screen.text(row, col, chars, a, r.col + r.width);
  if (key_at >= 0 && key_at < n)
    dc.screen.put(row, col + key_at, chars[key_at],
                  attr(attr_bg(a), dc.scheme.entry[scheme::kAccessKey]));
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

void CommandButton::mouse(const Event& e, int, int) {
  if (e.mouse == MouseAction::Press) press();
}

}  // namespace forms

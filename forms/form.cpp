#include "forms/form.h"

#include <algorithm>
#include <cstdint>

namespace forms {

using cells::attr;
using cells::Scheme;
using cells::Screen;
using cells::text_width;
using term::Event;
using term::Key;
using term::MouseAction;
namespace scheme = cells::scheme;

Control* Form::find(const std::string& name) const {
  for (const auto& c : controls_)
    if (c->name() == name) return c.get();
  return nullptr;
}

const cells::TextLocale& Form::locale() const {
  static const cells::TextLocale kUtf8;
  return locale_ ? *locale_ : kUtf8;
}

// Counts from inside the border of the container, or of the form where there is none, and calls
// itself for the container. With the form at 5, 10, a frame at 2, 3 in it lands at 8, 14, and a
// control at 1, 1 in that frame at 10, 16.
Rect Form::screen_rect(const Control& c) const {
  int row = top + 1, col = left + 1;
  if (c.container) {
    const Rect fr = screen_rect(*c.container);
    row = fr.row + 1;
    col = fr.col + 1;
  }
  return Rect{row + c.top, col + c.left, c.height, c.width};
}

// The column of the right border itself, so an exclusive end: a form at column 10, 20 wide, gives
// 29.
int Form::clip_end(const Control& c) const {
  if (c.container) {
    const Rect fr = screen_rect(*c.container);
    return fr.col + fr.width - 1;
  }
  return left + width - 1;
}

std::vector<Control*> Form::tab_order() const {
  std::vector<Control*> out;
  for (const auto& c : controls_)
    if (c->tab_stop()) out.push_back(c.get());
  // Stable, so controls with the same tab index stay in the order they were added.
  std::stable_sort(out.begin(), out.end(),
                   [](const Control* a, const Control* b) { return a->tab_index < b->tab_index; });
  return out;
}

void Form::set_focus(Control* c) {
  move_focus(c, false);
}

void Form::move_focus(Control* c, bool tabbed) {
  if (c == focus_) return;
  Control* old = focus_;
  // Set before either control is told, so their handlers already find the new focus in place.
  focus_ = c;
  if (old) old->focus_left();
  if (c) c->focus_entered(tabbed);
  if (old && c && c->on_got_focus) c->on_got_focus();
}

// Sets the focus without move_focus: no control is told and no got-focus event is raised.
void Form::focus_first() {
  const std::vector<Control*> order = tab_order();
  focus_ = order.empty() ? nullptr : order.front();
}

// The next stop of tab_order() after the focus (before it, backwards), and
// round from the other end; found in one look at the controls, without
// sorting them (a Tab is the commonest key). Of stops with the same index
// the order takes the first forwards and the last backwards.
void Form::focus_next(bool backwards) {
  // The focused control may have left the order (an option button that is no
  // longer selected): place it by its tab index.
  const int at = focus_ ? focus_->tab_index : -1;
  Control *next = nullptr, *round = nullptr;
  auto better = [backwards](const Control* c, const Control* best) {
    return !best || (backwards ? c->tab_index >= best->tab_index : c->tab_index < best->tab_index);
  };
  for (const auto& owned : controls_) {
    Control* c = owned.get();
    if (!c->tab_stop()) continue;
    if (better(c, round)) round = c;
    const bool ahead = backwards ? c->tab_index < at || at < 0 : c->tab_index > at;
    if (ahead && better(c, next)) next = c;
  }
  if (!round) return;
  move_focus(next ? next : round, true);
}

void Form::draw(Screen& screen, const Scheme& scheme, bool active) const {
  const uint8_t body = attr(bg, fg);
  screen.fill(top, left, height, width, U' ', body);
  screen.box(top, left, height, width, attr(active ? scheme.entry[scheme::kActiveBorder] : bg, fg));
  if (!caption_.empty()) {
    const cells::TextLocale& text_locale = locale();
    const int n = std::min(text_width(text_locale, caption_), width - 2);
    const uint8_t title =
        active ? attr(scheme.entry[scheme::kTitleBg], scheme.entry[scheme::kTitleFg]) : body;
    screen.text(top, left + aligned_offset(Align::Center, n, width), caption_, text_locale, title,
                left + width - 1);
  }
  // Frames first, so the option buttons inside them are drawn over them.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : controls_) {
      if (c->is_frame() != (pass == 0)) continue;
      const Rect r = screen_rect(*c);
      const uint64_t rows = screen.drawn_rows();
      if (!screen.draws_rows(r.row, r.height)) continue;
      screen.set_drawn_rows(rows & cells::row_bits(r.row, r.height));
      c->draw(DrawContext{screen, scheme, locale(), r, clip_end(*c), active && c.get() == focus_});
      screen.set_drawn_rows(rows);
    }
}

namespace {

// Four numbers of a place, each taken as 16 bits, as one.
uint64_t packed(int a, int b, int c, int d) {
  auto bits = [](int v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); };
  return bits(a) << 48 | bits(b) << 32 | bits(c) << 16 | bits(d);
}

}  // namespace

uint64_t Form::look(bool active) const {
  Digest d;
  d.add(packed(top, left, height, width))
      .add(static_cast<uint64_t>(attr(bg, fg)) << 1 | (active ? 1 : 0))
      .add(controls_.size())
      .add(reinterpret_cast<std::uintptr_t>(&locale()));  // the widths of every text
  for (char ch : caption_) d.add(static_cast<unsigned char>(ch));
  return d.value();
}

void Form::look(const Control& c, bool active, std::vector<std::pair<int, uint64_t>>& rows) const {
  const Rect r = screen_rect(c);
  Digest place;
  place.add(packed(r.row, r.col, r.height, r.width))
      .add(static_cast<uint64_t>(static_cast<uint16_t>(clip_end(c))) << 8 | attr(c.bg, c.fg));
  const bool focused = active && &c == focus_;
  for (int row = 0; row < r.height; ++row) {
    Digest d = place;
    c.look(d, row, focused);
    rows.emplace_back(r.row + row, d.value());
  }
}

Control* Form::control_at(int row, int col) const {
  // The reverse of the drawing order, so the control drawn on top is found first: the others
  // before the frames, the last added before the earlier ones.
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      Control* c = it->get();
      if (c->is_frame() != (pass == 1)) continue;
      Rect r = screen_rect(*c);
      // Cells past the container's inside do not count as part of the control.
      r.width = std::min(r.width, clip_end(*c) - r.col);
      if (r.contains(row, col)) return c;
    }
  return nullptr;
}

void Form::handle(const Event& e) {
  switch (e.type) {
    case Event::Type::Key:
      if (e.key == Key::Tab || e.key == Key::BackTab) {
        focus_next(e.key == Key::BackTab);
      } else if (e.key == Key::F1) {
        if (on_help && focus_) on_help(*focus_);
      } else if (CommandButton* b = e.key == Key::Escape ? cancel_button() : nullptr) {
        b->press();  // may unload the form: nothing of it is used after
      } else if (focus_) {
        focus_->key(e);
      }
      break;
    case Event::Type::Mouse: {
      Control* c = control_at(e.row, e.col);
      if (e.mouse == MouseAction::Release) {
        // Only the control that had the press hears the release, and only
        // over itself: a press dragged off and let go elsewhere does nothing.
        Control* const pressed = pressed_;
        pressed_ = nullptr;
        if (!c || c != pressed) break;
      } else if (e.mouse == MouseAction::Press) {
        pressed_ = nullptr;
      }
      if (!c) break;
      const Rect r = screen_rect(*c);
      if (e.mouse == MouseAction::Press) {
        if (!c->clickable()) break;
        set_focus(c);
        // The got-focus handler may have changed the form (a message box came and went).
        if (focus_ != c) break;
        pressed_ = c;
      }
      c->mouse(e, e.row - r.row, e.col - r.col);
      break;
    }
    case Event::Type::Paste:
      if (focus_) focus_->paste(e.paste);
      break;
    default:
      break;
  }
}

CommandButton* Form::cancel_button() const {
  for (const auto& c : controls_)
    if (auto* b = dynamic_cast<CommandButton*>(c.get()); b && b->cancel) return b;
  return nullptr;
}

void Form::discard_controls() {
  // Cleared first, so that neither pointer is left on a destroyed control.
  focus_ = nullptr;
  pressed_ = nullptr;
  controls_.clear();
}

}  // namespace forms

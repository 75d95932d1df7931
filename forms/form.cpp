#include "forms/form.h"

#include <algorithm>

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

Rect Form::screen_rect(const Control& c) const {
  int row = top + 1, col = left + 1;
  if (c.container) {
    const Rect fr = screen_rect(*c.container);
    row = fr.row + 1;
    col = fr.col + 1;
  }
  return Rect{row + c.top, col + c.left, c.height, c.width};
}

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
  focus_ = c;
  if (old) old->focus_left();
  if (c) c->focus_entered(tabbed);
  if (old && c && c->on_got_focus) c->on_got_focus();
}

void Form::focus_first() {
  const std::vector<Control*> order = tab_order();
  focus_ = order.empty() ? nullptr : order.front();
}

void Form::focus_next(bool backwards) {
  const std::vector<Control*> order = tab_order();
  if (order.empty()) return;
  // The focused control may have left the order (an option button that is no
  // longer selected): place it by its tab index.
  const int at = focus_ ? focus_->tab_index : -1;
  Control* next = nullptr;
  if (!backwards) {
    for (Control* c : order)
      if (c->tab_index > at) {
        next = c;
        break;
      }
    if (!next) next = order.front();
  } else {
    for (auto it = order.rbegin(); it != order.rend(); ++it)
      if ((*it)->tab_index < at || at < 0) {
        next = *it;
        break;
      }
    if (!next) next = order.back();
  }
  move_focus(next, true);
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
      c->draw(DrawContext{screen, scheme, locale(), screen_rect(*c), clip_end(*c),
                          active && c.get() == focus_});
    }
}

Control* Form::control_at(int row, int col) const {
  for (int pass = 0; pass < 2; ++pass)
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
      Control* c = it->get();
      if (c->is_frame() != (pass == 1)) continue;
      Rect r = screen_rect(*c);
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
  focus_ = nullptr;
  pressed_ = nullptr;
  controls_.clear();
}

}  // namespace forms

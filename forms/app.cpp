#include "forms/app.h"

#include <algorithm>

#include "forms/msgbox.h"

namespace forms {

using cells::attr;
using cells::kMaxScreenRows;
using cells::kScreenCols;
using cells::kScreenRows;
using term::Event;
namespace scheme = cells::scheme;

Form& Application::add_form(std::unique_ptr<Form> form) {
  form->read_texts_in(locale());
  forms_.push_back(std::move(form));
  return *forms_.back();
}

Form& Application::form(const std::string& name) const {
  for (const auto& f : forms_)
    if (f->name() == name) return *f;
  throw std::logic_error("no form " + name);
}

void Application::load(Form& f) {
  if (f.loaded) return;
  if (f.build) f.build(f);
  f.loaded = true;
  if (f.on_load) f.on_load();
}

void Application::show(Form& f) {
  load(f);
  const bool first = !f.visible && f.focus() == nullptr;
  f.visible = true;
  z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), &f), z_order_.end());
  z_order_.push_back(&f);
  if (first) f.focus_first();
  shown_once_ = true;
  repaint();
}

void Application::hide(Form& f) {
  f.visible = false;
  z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), &f), z_order_.end());
  repaint();
}

void Application::unload(Form& f) {
  hide(f);
  f.discard_controls();
  f.loaded = false;
}

Form* Application::active_form() const {
  return z_order_.empty() ? nullptr : z_order_.back();
}

void Application::set_scheme_entry(int entry, int value) {
  if (entry < 0 || entry >= scheme::kEntries || value < 0 || value > 15)
    throw RuntimeError(msg::kInvalidValue);
  const auto at = static_cast<std::size_t>(entry);
  if (scheme_.entry[at] == value) return;
  scheme_.entry[at] = static_cast<uint8_t>(value);
  repaint();
}

void Application::render() {
  // The screen grows only by the rows a visible form asks for, so the rest of
  // a taller terminal stays as the terminal clears it.
  const int spare = std::max(0, terminal_.size().first - kScreenRows);
  int below = 0;
  for (const Form* f : z_order_)
    if (f->rows_below && f->draw_below) below = std::max(below, f->rows_below(spare));
  below = std::min({below, spare, kMaxScreenRows - kScreenRows});
  if (screen_.rows() != kScreenRows + below) screen_.set_rows(kScreenRows + below);
  // The desktop shows only where no form covers it.
  const Form* bottom = z_order_.empty() ? nullptr : z_order_.front();
  const bool covered = below == 0 && bottom && bottom->top <= 0 && bottom->left <= 0 &&
                       bottom->top + bottom->height >= kScreenRows &&
                       bottom->left + bottom->width >= kScreenCols;
  if (!covered)
    screen_.clear(attr(scheme_.entry[scheme::kDesktopBg], scheme_.entry[scheme::kDesktopFg]));
  for (const Form* f : z_order_) f->draw(screen_, scheme_, f == active_form());
  if (below == 0) return;
  for (const Form* f : z_order_) {
    if (!f->rows_below || !f->draw_below) continue;
    const int rows = std::min(f->rows_below(spare), below);
    if (rows > 0) f->draw_below(screen_, kScreenRows, rows);
  }
}

void Application::repaint() {
  if (!shown_once_) return;  // nothing is on the screen before the first form is shown
  render();
  const Form* f = active_form();
  if (f && f->focus()) {
    const Control& c = *f->focus();
    const Rect r = f->screen_rect(c);
    const auto [dr, dc] = c.cursor();
    terminal_.present(screen_, r.row + dr, std::min(r.col + dc, kScreenCols - 1), true);
  } else {
    terminal_.present(screen_, 0, 0, false);
  }
}

void Application::dispatch(const Event& e) {
  // A resize or Ctrl-L needs nothing but the repaint that follows every event.
  if (Form* f = active_form()) f->handle(e);
}

void Application::run() {
  repaint();
  auto any_loaded = [this] {
    return std::any_of(forms_.begin(), forms_.end(), [](const auto& f) { return f->loaded; });
  };
  while (any_loaded()) {
    const Event e = terminal_.next_event();
    if (e.type == Event::Type::Close) return;
    try {
      dispatch(e);
    } catch (const RuntimeError& error) {
      fail(error);
    }
    if (!terminal_.event_pending()) repaint();
  }
}

void Application::end_program(int status) {
  throw EndProgram{status};
}

void Application::fail(const RuntimeError& error) {
  fatal_message_ = error.what();
  message_box(fatal_message_, 0, "Run-time error");
  end_program(1);
}

int Application::message_box(const std::string& message, int type, const std::string& title,
                             const BoxStyle& style) {
  if (unattended_) {
    unattended_(message);
    return button_set(type).closed;
  }
  MessageBox box(*this, scheme_, locale(), message, type, title, style);
  {
    // The box leaves the screen however the loop ends.
    struct Pop {
      std::vector<Form*>& z;
      ~Pop() { z.pop_back(); }
    } pop{z_order_};
    z_order_.push_back(&box);
    shown_once_ = true;  // a box at start-up comes before the first form
    repaint();
    while (!box.answer()) {
      const Event e = terminal_.next_event();
      if (e.type == Event::Type::Close) {
        box.close();
        break;
      }
      dispatch(e);
      if (!terminal_.event_pending() || box.answer()) repaint();
    }
  }
  repaint();
  return box.answer();
}

}  // namespace forms

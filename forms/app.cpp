/*
 * Keeps the forms of a text-screen program and runs its single event loop. Visible forms stand in
 * a back-to-front list whose last entry is the active form; events go to that form alone, and
 * painting walks the list so that front forms cover those behind. A handler's changes reach the
 * terminal through a repaint, which compares digests of what is visible with those of the last
 * paint and draws the rows that differ. A message box joins the same list for as long as its own
 * nested loop runs, which is what makes it modal.
 */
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
  // The locale is handed over before the move, after which the local pointer is null. The returned
  // reference outlives growth of the list, since the vector holds pointers to the forms.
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
  // Set before the load handler runs, so a handler that shows its own form does not load it a
  // second time.
  f.loaded = true;
  if (f.on_load) f.on_load();
}

void Application::show(Form& f) {
  load(f);
  // Focus goes to the first control only when a hidden form has none yet; a form hidden and shown
  // again keeps the focus it had.
  const bool first = !f.visible && f.focus() == nullptr;
  f.visible = true;
  // Taking the form out before appending it keeps it in the list once, and brings a form already
  // visible to the front.
  z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), &f), z_order_.end());
  z_order_.push_back(&f);
  if (first) f.focus_first();
  shown_once_ = true;
  repaint();
}

// The form stays loaded, so hiding the last visible form does not end run().
void Application::hide(Form& f) {
  f.visible = false;
  z_order_.erase(std::remove(z_order_.begin(), z_order_.end(), &f), z_order_.end());
  repaint();
}

void Application::unload(Form& f) {
  // Hiding comes first, so its repaint no longer visits this form when the controls are discarded.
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

int Application::rows_below() const {
  // The screen grows only by the rows a visible form asks for, so the rest of
  // a taller terminal stays as the terminal clears it.
  const int spare = std::max(0, terminal_.size().first - kScreenRows);
  int below = 0;
  // The forms share these rows, so the largest request counts, not the sum: requests for 2 and 5
  // rows with 10 spare give 5.
  for (const Form* f : z_order_)
    if (f->rows_below && f->draw_below) below = std::max(below, f->rows_below(spare));
  return std::min({below, spare, kMaxScreenRows - kScreenRows});
}

void Application::paint(cells::Screen& screen, int below) const {
  // The desktop shows only where no form covers it.
  const Form* bottom = z_order_.empty() ? nullptr : z_order_.front();
  // Only the backmost form is tested, and rows below the standard screen always force the clear,
  // since no form's rectangle is taken to cover them.
  const bool covered = below == 0 && bottom && bottom->top <= 0 && bottom->left <= 0 &&
                       bottom->top + bottom->height >= kScreenRows &&
                       bottom->left + bottom->width >= kScreenCols;
  if (!covered)
    screen.clear(attr(scheme_.entry[scheme::kDesktopBg], scheme_.entry[scheme::kDesktopFg]));
  for (const Form* f : z_order_) f->draw(screen, scheme_, f == active_form());
  if (below == 0) return;
  const int spare = std::max(0, terminal_.size().first - kScreenRows);
  for (const Form* f : z_order_) {
    if (!f->rows_below || !f->draw_below) continue;
    const int rows = std::min(f->rows_below(spare), below);
    if (rows > 0) f->draw_below(screen, kScreenRows, rows);
  }
}

cells::Screen Application::painted_anew() const {
  const int below = rows_below();
  cells::Screen s(kScreenRows + below);
  paint(s, below);
  return s;
}

// A key changes a control or two: only the rows of the controls whose
// digests changed are painted again, with the code of a whole paint.
uint64_t Application::render() {
  const int below = rows_below();
  if (screen_.rows() != kScreenRows + below) screen_.set_rows(kScreenRows + below);
  constexpr uint64_t kAll = ~uint64_t{0};
  painting_.clear();
  Digest screen;
  screen.add(static_cast<uint64_t>(screen_.rows()));
  for (uint8_t e : scheme_.entry) screen.add(e);
  // Row -1 marks an entry that stands for the whole screen or a whole form; a change in one
  // repaints everything.
  painting_.push_back({nullptr, screen.value(), -1});
  const Form* active = active_form();
  for (const Form* f : z_order_) {
    painting_.push_back({f, f->look(f == active), -1});
    for (const auto& c : f->controls()) {
      control_rows_.clear();
      f->look(*c, f == active, control_rows_);
      for (const auto& [row, look] : control_rows_) painting_.push_back({c.get(), look, row});
    }
  }
  // Entries are compared by position, so a different count means a full paint, as on the first
  // call, when the previous list is empty. With equal counts, if only a control's entry for row 7
  // differs, the result is bit 7 alone.
  uint64_t rows = painting_.size() == painted_.size() ? 0 : kAll;
  for (std::size_t i = 0; i < painting_.size() && rows != kAll; ++i) {
    const Painted &now = painting_[i], &then = painted_[i];
    const bool same_place = now.what == then.what && now.row == then.row;
    if (!same_place || (now.row < 0 && now.look != then.look))
      rows = kAll;
    else if (now.look != then.look)
      rows |= cells::row_bits(now.row, 1);
  }
  // The rows under the forms follow the controls (the command line).
  rows |= cells::row_bits(kScreenRows, below);
  if (rows != 0) {
    // The destructor lifts the row limit even if painting throws, so later drawing on this screen
    // is not cut to these rows.
    struct EveryRow {
      cells::Screen& screen;
      ~EveryRow() { screen.set_drawn_rows(kAll); }
    } every_row{screen_};
    screen_.set_drawn_rows(rows);
    paint(screen_, below);
  }
  painted_.swap(painting_);
  return rows;
}

void Application::repaint() {
  if (!shown_once_) return;  // nothing is on the screen before the first form is shown
  const uint64_t rows = render();
  const Form* f = active_form();
  if (f && f->focus()) {
    const Control& c = *f->focus();
    const Rect r = f->screen_rect(c);
    const auto [dr, dc] = c.cursor();
    // The control gives its cursor relative to its own corner; the column is held to the last one
    // on the screen.
    terminal_.present(screen_, r.row + dr, std::min(r.col + dc, kScreenCols - 1), true, rows);
  } else {
    terminal_.present(screen_, 0, 0, false, rows);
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
  // Checked again after each event, so a handler that unloads the last form ends the loop. Loaded
  // counts here, not visible.
  while (any_loaded()) {
    const Event e = terminal_.next_event();
    if (e.type == Event::Type::Close) return;
    try {
      dispatch(e);
    } catch (const RuntimeError& error) {
      fail(error);
    }
    // Events already waiting are handled first, so a burst of input costs one paint.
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
      // Removes the last entry, so the box must still be frontmost when this scope ends.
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
  // The box has left the list by now, so this paint restores what it covered.
  repaint();
  return box.answer();
}

}  // namespace forms

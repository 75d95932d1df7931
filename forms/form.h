#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/controls.h"
#include "forms/error.h"

namespace forms {

class Application;

// A form: a caption in a single-line fixed border and its controls. Its
// controls are made by `build` each time the form is loaded and discarded when
// it is unloaded.
class Form : public ControlOwner {
 public:
  Form(Application& app, std::string name, std::string caption, int at_top, int at_left, int rows,
       int cols, uint8_t back, uint8_t fore)
      : top(at_top),
        left(at_left),
        height(rows),
        width(cols),
        bg(back),
        fg(fore),
        app_(app),
        name_(std::move(name)),
        caption_(std::move(caption)) {}
  virtual ~Form() = default;

  const std::string& name() const { return name_; }
  const std::string& caption() const { return caption_; }
  Application& app() const { return app_; }

  template <class T>
  T& add(std::unique_ptr<T> control, Control* container = nullptr) {
    T& ref = *control;
    control->form = this;
    control->container = container;
    controls_.push_back(std::move(control));
    return ref;
  }
  // The control of that name; a missing name or another kind is a programming
  // fault of the caller and throws std::logic_error.
  template <class T = Control>
  T& get(const std::string& name) const {
    T* c = dynamic_cast<T*>(find(name));
    if (!c) throw std::logic_error("no control " + name + " of that kind on " + name_);
    return *c;
  }
  Control* find(const std::string& name) const;
  const std::vector<std::unique_ptr<Control>>& controls() const override { return controls_; }
  // The locale of the application the form was added to (UTF-8 before).
  const cells::TextLocale& locale() const override;

  // The control's cells on the screen.
  Rect screen_rect(const Control& c) const;
  // The screen column where the control's container ends inside.
  int clip_end(const Control& c) const;

  Control* focus() const { return focus_; }
  // Moves the focus; a move from another control raises the got-focus event.
  void set_focus(Control* c) override;
  void focus_first();
  void focus_next(bool backwards);
  // Tab stops in ascending tab index.
  std::vector<Control*> tab_order() const;

  // Paints the form and its controls, each on the rows of its own cells
  // alone; on a screen that draws only some rows, the controls on none of
  // them are passed by.
  virtual void draw(cells::Screen& screen, const cells::Scheme& scheme, bool active) const;
  // Digests of what draw() shows (the scheme aside): the form's own (its
  // place, colours, locale and caption), and a control's on each row of its
  // cells, with its place and focus, added to `rows` as {screen row, digest}.
  uint64_t look(bool active) const;
  void look(const Control& c, bool active, std::vector<std::pair<int, uint64_t>>& rows) const;
  // Keys, clicks and pastes while this form is active.
  virtual void handle(const term::Event& e);
  Control* control_at(int row, int col) const;
  // The command button marked as cancel, or nullptr.
  CommandButton* cancel_button() const;

  std::function<void(Form&)> build;  // makes the controls
  std::function<void()> on_load;
  // F1 while a control of the form has the focus: help for that control.
  std::function<void(const Control& focused)> on_help;
  // Rows under the screen's 25, on a terminal that has them, while the form is
  // visible: rows_below(spare) says how many of the spare rows the form takes
  // (0 for none), draw_below draws them from screen row `top`.
  std::function<int(int spare)> rows_below;
  std::function<void(cells::Screen& screen, int top, int rows)> draw_below;

  int top, left, height, width;
  uint8_t bg, fg;
  bool loaded = false;
  bool visible = false;

 protected:
  // The locale the form's texts are read in from now on.
  void read_texts_in(const cells::TextLocale& locale) { locale_ = &locale; }

 private:
  friend class Application;
  void discard_controls();
  void move_focus(Control* c, bool tabbed);
  Application& app_;
  std::string name_, caption_;
  std::vector<std::unique_ptr<Control>> controls_;
  const cells::TextLocale* locale_ = nullptr;
  Control* focus_ = nullptr;
  Control* pressed_ = nullptr;  // the control under the last press, until the release
};

}  // namespace forms

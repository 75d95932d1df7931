#pragma once
// The control kinds of the forms layer. Each control draws itself at an
// absolute origin and answers the keys and clicks that belong to it; the form
// owns focus and Tab order; an option button that is set clears the others
// that share its container.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cells/name_list.h"
#include "cells/screen.h"
#include "cells/type_ahead.h"
#include "term/event.h"

namespace forms {

class Control;

// What a control asks of the form that holds it: its fellow controls (an
// option button's group), the focus, and the locale its texts are read in.
class ControlOwner {
 public:
  virtual const std::vector<std::unique_ptr<Control>>& controls() const = 0;
  virtual void set_focus(Control* c) = 0;
  virtual const cells::TextLocale& locale() const = 0;

 protected:
  ~ControlOwner() = default;
};

enum class Align { Left, Right, Center };

// A digest of what a control's drawing reads: where a control's digest is
// the same as at the last paint, its rows need no painting again.
class Digest {
 public:
  Digest& add(uint64_t v) {
    h_ = rotate(h_ ^ (v * 0x9E3779B97F4A7C15u), 29) * 0xBF58476D1CE4E5B9u;
    return *this;
  }
  uint64_t value() const { return h_; }

 private:
  static uint64_t rotate(uint64_t v, int n) { return v << n | v >> (64 - n); }
  uint64_t h_ = 0x243F6A8885A308D3u;
};

// A number no other text or list has had: a control stamps its texts and
// items with a new one at each change, so that a digest sees the change
// without reading them (a text box may hold a long text).
uint64_t new_stamp();

struct Rect {
  int row = 0, col = 0, height = 0, width = 0;
  bool contains(int r, int c) const {
    return r >= row && r < row + height && c >= col && c < col + width;
  }
};

// Where a control is drawn and what it may draw over.
struct DrawContext {
  cells::Screen& screen;
  const cells::Scheme& scheme;
  const cells::TextLocale& locale;  // the texts' locale
  Rect rect;                        // the control's cells on the screen
  int clip_col_end;                 // the container's inner right edge
  bool focused;
  // A text's bytes on the screen, read in the locale.
  int text(int row, int col, std::string_view bytes, uint8_t a, int col_end) const {
    return screen.text(row, col, bytes, locale, a, col_end);
  }
};

class Control {
 public:
  Control(std::string name, int at_top, int at_left, int cols, int rows, int tab)
      : top(at_top),
        left(at_left),
        width(cols),
        height(rows),
        tab_index(tab),
        name_(std::move(name)) {}
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  virtual bool is_frame() const { return false; }
  // A tab stop: takes the focus from Tab and from the mouse.
  virtual bool tab_stop() const { return false; }
  // Takes the focus when clicked even if Tab passes it by (an unselected option).
  virtual bool clickable() const { return tab_stop(); }
  // Paints the control; the form keeps it to the rows of dc.rect.
  virtual void draw(const DrawContext& dc) const = 0;
  // Adds to `d` what draw() shows on `row` of the control (counted from its
  // top) besides its place and colours, which the form adds; `focused` as
  // draw() is told. A row is painted again only when its digest changes:
  // whatever draw() shows there and the digest leaves out would stay off the
  // screen.
  virtual void look(Digest& d, int row, bool focused) const = 0;
  virtual bool key(const term::Event&) { return false; }
  // A mouse event at (r, c) counted from the control's top-left cell. A
  // release comes only to the control that had the press.
  virtual void mouse(const term::Event&, int, int) {}
  virtual void paste(const std::string&) {}
  // Cursor position counted from the control's top-left cell.
  virtual std::pair<int, int> cursor() const { return {0, 0}; }
  // The focus arrives (by Tab or Shift-Tab when `tabbed`) or leaves; called
  // before the got-focus event.
  virtual void focus_entered(bool /*tabbed*/) {}
  virtual void focus_left() {}

  int top, left, width, height, tab_index;
  uint8_t bg = 7, fg = 0;
  Control* container = nullptr;  // a frame, or nullptr for the form itself
  ControlOwner* form = nullptr;  // the form that holds the control

  std::function<void()> on_click, on_change, on_got_focus;

 protected:
  uint8_t colours() const { return cells::attr(bg, fg); }
  // The locale of the form that holds the control; UTF-8 on none.
  const cells::TextLocale& text_locale() const;
  static void raise(const std::function<void()>& handler) {
    if (handler) handler();
  }

 private:
  std::string name_;
};

class Label : public Control {
 public:
  using Control::Control;
  void draw(const DrawContext& dc) const override;
  void look(Digest& d, int row, bool focused) const override;
  const std::string& caption() const { return caption_; }
  void set_caption(std::string c) {
    caption_ = std::move(c);
    caption_stamp_ = new_stamp();
  }
  Align align = Align::Left;
  bool border = false;

 private:
  std::string caption_;
  uint64_t caption_stamp_ = new_stamp();
};

// Where a text of n cells starts in a field of w cells.
int aligned_offset(Align align, int n, int w);

// One line of text. Tab into the box selects the whole text, which the next
// typed character or paste replaces; a change event follows every edit that
// changes the text and every set_text that does.
class TextBox : public Control {
 public:
  using Control::Control;
  bool tab_stop() const override { return true; }
  void draw(const DrawContext& dc) const override;
  void look(Digest& d, int row, bool focused) const override;
  bool key(const term::Event& e) override;
  void mouse(const term::Event& e, int r, int c) override;
  void paste(const std::string& text) override;
  std::pair<int, int> cursor() const override;
  void focus_entered(bool tabbed) override;
  void focus_left() override;
  const std::string& text() const { return text_; }
  void set_text(std::string t);
  std::size_t caret() const { return caret_; }
  bool selected() const { return selected_; }

 private:
  // Replaces the bytes [from, to) and leaves the caret after the new ones.
  void edit(std::size_t from, std::size_t to, const std::string& bytes);
  // Typed or pasted text: it replaces the selection, or goes in at the caret.
  void put_in(const std::string& bytes);
  void keep_caret_visible();
  // After an edit that shortened the text: scrolls back while the box would
  // show blank cells after the text's end and a group before the first shown
  // one still fits, so that deleting at the end of a long text keeps the box
  // full instead of leaving the caret alone at its left edge.
  void fill_view();
  int inner_width() const { return width - 2; }
  // Every position here is a byte offset between two drawn groups
  // (cells/screen.h), and the caret's group is always whole in view: it is
  // at most the box's width from scroll_, so nothing per key walks the text
  // from its start.
  std::string text_;
  uint64_t text_stamp_ = new_stamp();
  std::size_t caret_ = 0;
  std::size_t scroll_ = 0;  // the first group shown
  bool selected_ = false;   // the whole text is selected
};

// A list of names. With the focus and no selection it outlines its focus
// row, the top row in view, where the next arrow key lands; the cursor
// stands on it. A printable character goes to an entry by type-ahead (cells/type_ahead.h):
// a selection like an arrow key's.
class ListBox : public Control {
 public:
  using Control::Control;
  bool tab_stop() const override { return true; }
  void draw(const DrawContext& dc) const override;
  // The items as draw() finds them: a list that reads its items when first
  // needed reads them here.
  void look(Digest& d, int row, bool focused) const override;
  bool key(const term::Event& e) override;
  void mouse(const term::Event& e, int r, int c) override;
  std::pair<int, int> cursor() const override;
  void focus_left() override { type_ahead_.drop(); }

  void add_item(std::string_view item) {
    names().push_back(item);
    items_stamp_ = new_stamp();
  }
  std::size_t item_count() const { return names().size(); }
  std::string_view item(std::size_t i) const { return names()[i]; }
  // A copy of every item, in list order.
  std::vector<std::string> items() const { return names().strings(); }
  int list_index() const { return index_; }
  // Refuses anything but -1 and 0 .. items-1 with "Invalid property array index".
  void set_list_index(int index);
  std::string text() const {
    return index_ < 0 ? std::string() : std::string(item(static_cast<std::size_t>(index_)));
  }
  int top_index() const { return top_; }
  // The milliseconds type-ahead measures its pauses by; the monotonic clock
  // when empty.
  std::function<std::int64_t()> clock;

 protected:
  // Runs before the items are used; a file list reads its folder there.
  virtual void fetch_items() const {}
  // The items as stored, without fetching: what a list shows is a cache of
  // its source, filled when it is first needed, so filling it is no change.
  // Taken to be changed by whoever takes them.
  cells::NameList& stored_items() const {
    items_stamp_ = new_stamp();
    return items_;
  }
  void clear_selection() { index_ = -1, top_ = 0; }
  // Selection changed by the user.
  void select(int index);
  int visible_rows() const { return height - 2; }

 private:
  cells::NameList& names() const {
    fetch_items();
    return items_;
  }
  int count() const { return static_cast<int>(names().size()); }
  void scroll_to(int index);
  bool type_ahead(const term::Event& e);
  mutable cells::NameList items_;
  mutable uint64_t items_stamp_ = new_stamp();
  cells::TypeAhead type_ahead_;
  int index_ = -1;
  int top_ = 0;
};

class Frame : public Control {
 public:
  using Control::Control;
  bool is_frame() const override { return true; }
  void draw(const DrawContext& dc) const override;
  void look(Digest&, int, bool) const override {}
};

// A marker and a caption on one line: the common part of option buttons and
// check boxes. The cursor sits on the marker.
class MarkedControl : public Control {
 public:
  using Control::Control;
  std::pair<int, int> cursor() const override { return {0, 1}; }
  int value() const { return value_; }
  virtual void set_value(int v) = 0;
  void look(Digest& d, int row, bool focused) const override {
    if (row == 0) d.add(caption_stamp_).add(static_cast<uint64_t>(value_)).add(focused);
  }
  void set_caption(std::string c) {
    caption_ = std::move(c);
    caption_stamp_ = new_stamp();
  }
  const std::string& caption() const { return caption_; }

 protected:
  void draw_marked(const DrawContext& dc, const char* marker) const;
  int value_ = 0;

 private:
  std::string caption_;
  uint64_t caption_stamp_ = new_stamp();
};

class OptionButton : public MarkedControl {
 public:
  using MarkedControl::MarkedControl;
  bool tab_stop() const override { return value_ != 0; }
  bool clickable() const override { return true; }
  void draw(const DrawContext& dc) const override;
  bool key(const term::Event& e) override;
  void mouse(const term::Event& e, int r, int c) override;
  // True (any value but 0) selects this button and clears the rest of its
  // group; false is ignored.
  void set_value(int v) override;

 private:
  std::vector<OptionButton*> group() const;
};

class CheckBox : public MarkedControl {
 public:
  using MarkedControl::MarkedControl;
  bool tab_stop() const override { return true; }
  void draw(const DrawContext& dc) const override;
  bool key(const term::Event& e) override;
  void mouse(const term::Event& e, int r, int c) override;
  // 0, 1 or 2, else "Invalid property value".
  void set_value(int v) override;

 private:
  void toggle();
};

class HScrollBar : public Control {
 public:
  using Control::Control;
  bool tab_stop() const override { return true; }
  void draw(const DrawContext& dc) const override;
  void look(Digest& d, int row, bool) const override {
    if (row == 0) d.add(static_cast<uint64_t>(thumb_col()));
  }
  bool key(const term::Event& e) override;
  void mouse(const term::Event& e, int r, int c) override;
  std::pair<int, int> cursor() const override { return {0, thumb_col()}; }
  int value() const { return value_; }
  // min .. max, else "Invalid property value"; a different value raises change.
  void set_value(int v);
  int min = 0, max = 9, small_step = 1, large_step = 1;

 private:
  void step_to(int v);
  int thumb_col() const;
  int value_ = 0;
};

class CommandButton : public Control {
 public:
  using Control::Control;
  bool tab_stop() const override { return true; }
  void draw(const DrawContext& dc) const override;
  void look(Digest& d, int row, bool focused) const override {
    if (row == (height - 1) / 2) d.add(caption_stamp_).add(focused);
  }
  bool key(const term::Event& e) override;
  void mouse(const term::Event& e, int r, int c) override;
  std::pair<int, int> cursor() const override;
  // "&" marks the next letter as the access key.
  void set_caption(std::string c) {
    caption_ = std::move(c);
    caption_stamp_ = new_stamp();
  }
  const std::string& caption() const { return caption_; }
  char32_t access_key() const;
  void press() { raise(on_click); }
  // The form's cancel button: Escape presses it wherever the focus is.
  bool cancel = false;

 private:
  std::string caption_;
  uint64_t caption_stamp_ = new_stamp();
};

}  // namespace forms

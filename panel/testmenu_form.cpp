/*
 * Builds the panel's main form from a table of controls and connects it to the rest of the
 * program. add_testmenu_form hands the application a Testmenu whose constructor only stores a
 * build function. When that function runs, it creates the controls row by row, then looks them up
 * by name into typed handles, and last calls the attach callback, which can rely on both. The
 * handles also hold one control per settings field, in the order of kFields, so that values can be
 * read and set by index.
 */
#include "panel/testmenu_form.h"

#include <memory>

namespace panel {

namespace {

using forms::Align;

// Selects the class that make_control creates for a row. A new kind needs a case there as well.
enum class Kind { Label, Text, FileList, List, Frame, Option, Check, Scroll, Button };

// One row per control, in the order the form declares them. Colours are
// background/foreground; -1 keeps the form's. Value: the initial value of an
// option (-1 on) or check box.
struct ControlRow {
  Kind kind;
  const char* name;
  // The name of the frame that holds the control, or null for one placed directly on the form.
  // Positions of framed controls count from the frame: Option5 is at 0, 0 while Frame2 itself is
  // at 9, 28.
  const char* frame;
  // The tab numbers run from 0 to 49 in row order, so Option13 has 47 although it is displayed
  // between Option8 and Option9.
  int top, left, width, height, tab;
  // For a text box this is its initial text.
  const char* caption;
  int value;
  Align align;
  int bg, fg;
  bool border;
};

constexpr Align L = Align::Left, R = Align::Right, C = Align::Center;

// clang-format off
const ControlRow kControls[] = {
  // kind          name        frame     top left  w  h tab caption                 value align bg  fg border
  {Kind::Label,  "Label2",   nullptr,   3,  0,  5, 1,  0, "Incl:",                  0, L,  7,  0, false},
  {Kind::Label,  "Label3",   nullptr,   6,  0,  5, 1,  1, "Samp:",                  0, L,  7,  0, false},
  {Kind::Label,  "Label6",   nullptr,  10,  0,  5, 1,  2, "File:",                  0, L,  7,  0, false},
  {Kind::Label,  "Label1",   nullptr,   1,  7, 16, 1,  3, "Directories",            0, C,  0,  7, false},
  {Kind::Label,  "Label7",   nullptr,   1, 31, 16, 1,  4, "Display Card",           0, C,  0,  7, false},
  {Kind::Label,  "Label8",   nullptr,   1, 56,  9, 1,  5, "Palette",                0, C,  0,  7, false},
  {Kind::Label,  "Label9",   nullptr,   8, 32, 14, 1,  6, "Image Size",             0, C, 15,  0, false},
  {Kind::Label,  "Label11",  nullptr,   8, 54, 18, 1,  7, "Trace Controls",         0, C, 15,  0, false},
  {Kind::Label,  "Label10",  nullptr,  17, 29, 13, 1,  8, "File Format",            0, C,  3,  0, false},
  {Kind::Label,  "Label12",  nullptr,  17, 44, 11, 1,  9, "Quality",                0, C,  3,  0, false},
  {Kind::Text,   "Text1",    nullptr,   2,  5, 19, 3, 10, "c:\\kormax\\include",    0, L,  7,  0, true},
  {Kind::Text,   "Text2",    nullptr,   5,  5, 19, 3, 11, "c:\\kormax\\samples",    0, L,  7,  0, true},
  {Kind::Text,   "Text3",    nullptr,   9,  5, 15, 3, 12, "",                       0, L,  7,  0, true},
  {Kind::FileList,"File1",   nullptr,  12,  5, 19, 7, 13, "*.*",                    0, L,  7,  0, true},
  {Kind::List,   "List1",    nullptr,   2, 28, 21, 6, 14, "",                       0, L,  7,  0, true},
  {Kind::Frame,  "Frame2",   nullptr,   9, 28, 21, 8, 15, "",                       0, L,  7,  0, true},
  {Kind::Option, "Option5",  "Frame2",  0,  0, 17, 1, 16, "w80+h60   x1",          -1, L,  7,  0, false},
  {Kind::Option, "Option6",  "Frame2",  1,  0, 17, 1, 17, "w160+h120 x4",           0, L,  7,  0, false},
  {Kind::Option, "Option7",  "Frame2",  2,  0, 17, 1, 18, "w320+h200 x15",          0, L,  7,  0, false},
  {Kind::Option, "Option8",  "Frame2",  3,  0, 19, 1, 19, "w640+h480 x64",          0, L,  7,  0, false},
  {Kind::Option, "Option9",  "Frame2",  5,  0, 19, 1, 20, "w1024+h768x164",         0, L,  7,  0, false},
  {Kind::Frame,  "Frame3",   nullptr,  18, 28, 15, 5, 21, "",                       0, L,  7,  0, true},
  {Kind::Option, "Option10", "Frame3",  0,  0,  9, 1, 22, "TGA",                   -1, L,  7,  0, false},
  {Kind::Option, "Option11", "Frame3",  1,  0, 13, 1, 23, "DKB/QRT",                0, L,  7,  0, false},
  {Kind::Option, "Option12", "Frame3",  2,  0,  9, 1, 24, "RAW",                    0, L,  7,  0, false},
  {Kind::Frame,  "Frame1",   nullptr,   2, 52, 18, 6, 25, "",                       0, L,  7,  0, true},
  {Kind::Option, "Option1",  "Frame1",  0,  0, 16, 1, 26, "0-HSV->RGB",             0, L,  7,  0, false},
  {Kind::Option, "Option2",  "Frame1",  1,  0, 17, 1, 27, "3-3/3/2 RGB",           -1, L,  7,  0, false},
  {Kind::Option, "Option3",  "Frame1",  2,  0, 17, 1, 28, "G-Grey Scale",           0, L,  7,  0, false},
  {Kind::Option, "Option4",  "Frame1",  3,  0, 16, 1, 29, "H-Sierra HC",            0, L,  7,  0, false},
  {Kind::Check,  "Check1",   nullptr,   9, 54, 21, 1, 30, "Display tracing",        1, L,  7,  0, false},
  {Kind::Check,  "Check2",   nullptr,  10, 54, 20, 1, 31, "Verbose On",             0, L,  7,  0, false},
  {Kind::Check,  "Check3",   nullptr,  11, 54, 22, 1, 32, "Prompt prior exit",      0, L,  7,  0, false},
  {Kind::Check,  "Check4",   nullptr,  12, 54, 22, 1, 33, "Enable early exit",      1, L,  7,  0, false},
  {Kind::Check,  "Check5",   nullptr,  13, 54, 24, 1, 34, "Antialias On",           1, L,  7,  0, false},
  {Kind::Check,  "Check6",   nullptr,  14, 54, 24, 1, 35, "Continue trace ",        0, L,  7,  0, false},
  {Kind::Check,  "Check7",   nullptr,  15, 54, 22, 1, 36, "Save buffer on",         1, L,  7,  0, false},
  {Kind::Label,  "Label4",   nullptr,  18, 59, 11, 1, 37, "Start Line:",            0, L,  7,  0, false},
  {Kind::Label,  "Label5",   nullptr,  21, 58, 12, 1, 38, "End Line:",              0, R,  7,  0, false},
  {Kind::Text,   "Text4",    nullptr,  17, 70,  7, 3, 39, "",                       0, L,  7,  0, true},
  {Kind::Text,   "Text5",    nullptr,  20, 70,  7, 3, 40, "",                       0, L,  7,  0, true},
  {Kind::Scroll, "HScroll1", nullptr,  19, 44, 12, 1, 41, "",                       0, L, -1, -1, false},
  {Kind::Label,  "Label13",  nullptr,  20, 47,  6, 3, 42, " 0",                     0, C,  7,  0, true},
  {Kind::Button, "Command3", nullptr,  20,  0,  6, 3, 43, ".DEF ",                  0, C, 12, -1, false},
  {Kind::Button, "Command4", nullptr,  20,  7,  6, 3, 44, ".CFG",                   0, C, 12, -1, false},
  {Kind::Button, "Command1", nullptr,  20, 14,  6, 3, 45, "GO",                     0, C, 14, -1, false},
  {Kind::Button, "Command2", nullptr,  20, 21,  6, 3, 46, "EXIT",                   0, C, 14, -1, false},
  {Kind::Option, "Option13", "Frame2",  4,  0, 19, 1, 47, "w800+h600 x100",         0, L,  7,  0, false},
  {Kind::Check,  "Check8",   nullptr,  16, 58, 18, 1, 48, "Set start/end ",         0, L,  7,  0, false},
  {Kind::Button, "Command5", nullptr,   0, 71,  7, 3, 49, "About",                  0, C,  7, -1, false},
};
// clang-format on

template <class T>
std::unique_ptr<T> make(const ControlRow& row) {
  // Passes on only the columns that every control class takes in its constructor; captions, values
  // and colours are applied afterwards by the callers.
  return std::make_unique<T>(row.name, row.top, row.left, row.width, row.height, row.tab);
}

// For the classes that have set_caption: labels, options, check boxes and buttons. It returns the
// concrete type, so the caller can still set members of that class.
template <class T>
std::unique_ptr<T> with_caption(const ControlRow& row) {
  auto c = make<T>(row);
  c->set_caption(row.caption);
  return c;
}

// Returns a control that belongs to no form yet; build_controls adds it. An option therefore
// leaves here without its initial value, which needs the group it will join.
std::unique_ptr<forms::Control> make_control(const ControlRow& row) {
  // Stays null until a case fills it. Each Kind has a case, which the colour lines after the
  // switch depend on, since they dereference it unconditionally.
  std::unique_ptr<forms::Control> c;
  switch (row.kind) {
    case Kind::Label: {
      auto l = with_caption<forms::Label>(row);
      // Set through the Label pointer before the move: afterwards l is null and c knows the object
      // only as a Control.
      l->align = row.align;
      l->border = row.border;
      c = std::move(l);
      break;
    }
    case Kind::Text: {
      auto t = make<forms::TextBox>(row);
      t->set_text(row.caption);
      c = std::move(t);
      break;
    }
    case Kind::FileList:
      c = make<forms::FileListBox>(row);
      break;
    case Kind::List:
      c = make<forms::ListBox>(row);
      break;
    case Kind::Frame:
      c = make<forms::Frame>(row);
      break;
    case Kind::Option:
      c = with_caption<forms::OptionButton>(row);
      break;
    case Kind::Check: {
      auto k = with_caption<forms::CheckBox>(row);
      // Unlike an option, a check box gets its value here, before it is on the form, because it
      // has no group to settle.
      k->set_value(row.value);
      c = std::move(k);
      break;
    }
    case Kind::Scroll: {
      // The quality's range is the settings record's.
      auto bar = make<forms::HScrollBar>(row);
      // Taking both limits from the field table keeps the bar and the check of a restored record
      // on one range; a second copy of the numbers here could drift from it.
      bar->min = kFields[kHScroll1].min;
      bar->max = kFields[kHScroll1].max;
      c = std::move(bar);
      break;
    }
    case Kind::Button:
      c = with_caption<forms::CommandButton>(row);
      break;
  }
  // The two colours are tested separately: Command1 gets background 14 and keeps its foreground,
  // while HScroll1 with -1 twice keeps both. Without the tests the cast would turn -1 into colour
  // 255.
  if (row.bg >= 0) c->bg = static_cast<uint8_t>(row.bg);
  if (row.fg >= 0) c->fg = static_cast<uint8_t>(row.fg);
  return c;
}

// Adds the controls in table order, which the frames depend on, and switches on the options marked
// in the table once they have joined their group.
void build_controls(forms::Form& form) {
  for (const ControlRow& row : kControls) {
    // Searches only the controls added so far, so a frame's row must stand above the rows that
    // name it. Option13 may come near the end of the table because Frame2 was added long before.
    forms::Control* frame = row.frame ? form.find(row.frame) : nullptr;
    // The form takes ownership of the control, and the returned reference is what remains for
    // setting the option value below.
    forms::Control& c = form.add(make_control(row), frame);
    // Option values are set once the control is on the form, where its group is.
    if (row.kind == Kind::Option && row.value) static_cast<forms::OptionButton&>(c).set_value(-1);
  }
}

// Finds a field's control and returns its pointer under the type its kind calls for. That type
// decides which branch of the visitors in read_controls and set_controls handles the field, so the
// kind in kFields must agree with the class created from kControls.
FieldControl field_control(const forms::Form& form, const FieldRow& row) {
  switch (row.kind) {
    case FieldKind::Text:
      return &form.get<forms::TextBox>(row.control);
    case FieldKind::ListIndex:
      return &form.get<forms::ListBox>(row.control);
    // Options and check boxes share MarkedControl, so one visitor branch reads or sets both.
    case FieldKind::Option:
    case FieldKind::Check:
      return &form.get<forms::MarkedControl>(row.control);
    case FieldKind::Quality:
      // Leaves the switch for the final return, which gives the function a result on every path. A
      // new kind without a case would also arrive there and be looked up as a scroll bar.
      break;
  }
  return &form.get<forms::HScrollBar>(row.control);
}

}  // namespace

// Looks up each control by name and type, so the controls must already be on the form, and a
// control renamed in kControls must be renamed here too. The handles refer to controls the form
// owns and must not be used after those are gone.
TestmenuHandles::TestmenuHandles(const forms::Form& f)
    : Text1(f.get<forms::TextBox>("Text1")),
      Text2(f.get<forms::TextBox>("Text2")),
      Text3(f.get<forms::TextBox>("Text3")),
      File1(f.get<forms::FileListBox>("File1")),
      List1(f.get<forms::ListBox>("List1")),
      HScroll1(f.get<forms::HScrollBar>("HScroll1")),
      Label13(f.get<forms::Label>("Label13")),
      Command1(f.get<forms::CommandButton>("Command1")),
      Command2(f.get<forms::CommandButton>("Command2")),
      Command3(f.get<forms::CommandButton>("Command3")),
      Command4(f.get<forms::CommandButton>("Command4")),
      Command5(f.get<forms::CommandButton>("Command5")) {
  // field[i] belongs to the Field with number i, which requires kFields to follow the enum's
  // order. All 28 are filled: the 25 of the settings record and the three that only GO reads.
  // Text1 is thus reachable both by name and as field[kText1].
  for (std::size_t i = 0; i < kPanelFields; ++i) field[i] = field_control(f, kFields[i]);
}

// Creates no controls yet. handles_ stays empty until build has run, so nothing may use the
// handles before then.
Testmenu::Testmenu(forms::Application& app, std::function<void(Testmenu&)> attach)
    : Form(app, "Testmenu", "KORMAX CONTROL PANEL ", 0, 0, 25, 80, 7, 0) {
  // The closure keeps the address of this form, so the object must stay where it is;
  // add_testmenu_form allocates it on the heap and moves only the owning pointer. The callback is
  // moved into the closure because it is needed long after the constructor returns.
  build = [this, attach = std::move(attach)](forms::Form&) {
    build_controls(*this);
    // Must come after build_controls, whose controls it looks up, and before attach, whose
    // handlers are set through these handles.
    handles_ = std::make_unique<const TestmenuHandles>(*this);
    // An empty callback is allowed and gives a form without handlers; calling it untested would
    // throw std::bad_function_call.
    if (attach) attach(*this);
  };
}

Testmenu& add_testmenu_form(forms::Application& app, std::function<void(Testmenu&)> attach) {
  auto form = std::make_unique<Testmenu>(app, std::move(attach));
  // Taken before the move, which leaves form null. The object itself does not move, so the
  // returned reference holds for as long as the application keeps the form.
  Testmenu& testmenu = *form;
  app.add_form(std::move(form));
  return testmenu;
}

}  // namespace panel

#include "panel/testmenu.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <variant>

#include "forms/file_list.h"
#include "forms/msgbox.h"
#include "panel/about.h"
#include "panel/adapters.h"
#include "panel/files.h"
#include "panel/help.h"
#include "panel/launch.h"
#include "panel/preview.h"
#include "panel/testmenu_form.h"

extern char** environ;

namespace panel {

using forms::Application;
using forms::Form;
using forms::HScrollBar;
using forms::ListBox;
using forms::MarkedControl;
using forms::RuntimeError;
using forms::TextBox;

namespace {

constexpr const char* kOverwrite = "File already exists! Overwrite?";
// A notice: one OK button. The overwrite question: OK and Cancel, Cancel the default.
constexpr int kNoticeType =
    forms::box::type(forms::box::kOkOnly, forms::box::kNoIcon, forms::box::kFirstButton);
constexpr int kOverwriteType =
    forms::box::type(forms::box::kOkCancel, forms::box::kNoIcon, forms::box::kSecondButton);
// Pins both type numbers at build time, so a change in how the box parts combine fails to compile
// instead of showing other buttons.
static_assert(kNoticeType == 0 && kOverwriteType == 257);

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The first N fields as their controls hold them.
template <std::size_t N>
FieldValues<N> read_controls(const TestmenuHandles& c) {
  FieldValues<N> v;
  for (std::size_t i = 0; i < N; ++i)
    std::visit(Overloaded{[&](const TextBox* t) { v.text[i] = t->text(); },
                          [&](const ListBox* l) { v.number[i] = l->list_index(); },
                          [&](const MarkedControl* m) { v.number[i] = m->value(); },
                          [&](const HScrollBar* b) { v.number[i] = b->value(); }},
               c.field[i]);
  return v;
}

// Sets the controls in record order, raising their events as usual.
void set_controls(const TestmenuHandles& c, const SettingsRecord& r) {
  for (std::size_t i = 0; i < kRecordFields; ++i)
    std::visit(Overloaded{[&](TextBox* t) { t->set_text(r.text[i]); },
                          [&](ListBox* l) { l->set_list_index(r.number[i]); },
                          [&](MarkedControl* m) { m->set_value(r.number[i]); },
                          [&](HScrollBar* b) { b->set_value(r.number[i]); }},
               c.field[i]);
}

const TestmenuHandles& handles_of(const Form& testmenu) {
  return dynamic_cast<const Testmenu&>(testmenu).handles();
}

// The question is asked only when the file exists. Any answer other than OK counts as a refusal.
bool overwrite_refused(Application& app, const char* file) {
  return file_exists(file) &&
         // The answer is a button's number, whole as a float.
         static_cast<int>(AskChoice(app, kOverwrite, kOverwriteType, kWarningTitle)) !=
             forms::button::kOk;
}

// The file in the current folder, as a path to show; the name alone where
// the folder cannot be told.
std::string path_here(const char* file) {
  char folder[PATH_MAX];
  if (!getcwd(folder, sizeof folder)) return file;
  return std::string(folder) + (folder[1] ? "/" : "") + file;
}

// Writes the file, or says why not; a file written goes under the panel.
void write_or_tell(Application& app, const char* file, const std::string& bytes,
                   const WrittenNote& note) {
  try {
    write_file_whole(file, bytes);
  } catch (const RuntimeError& e) {
    ShowNotice(app, e.what(), kNoticeType, kErrorTitle);
    return;
  }
  note(path_here(file));
}

// ---- handlers

void load_handler(Testmenu& f) {
  Application& app = f.app();
  const TestmenuHandles& c = f.handles();
  app.set_scheme_entry(cells::scheme::kTitleBg, 5);
  app.set_scheme_entry(cells::scheme::kTitleFg, 15);
  for (const DisplayAdapter& row : kDisplayAdapters) c.List1.add_item(row.item);

  // The restore of the settings file.
  if (!file_exists(kSettingsFile)) return;
  SettingsRecord record;
  try {
    record = read_settings_file(kSettingsFile);
  } catch (const RuntimeError& e) {
    // A bad file leaves every control at its design value and the file as it is.
    ShowNotice(app, e.what(), kNoticeType, kErrorTitle);
    return;
  }
  set_controls(c, record);
  try {
    c.File1.set_path(c.Text2.text());
    c.File1.set_pattern("*.kmx");
  } catch (const RuntimeError& e) {
    ShowNotice(app, e.what(), kNoticeType, kErrorTitle);
  }
}

// Runs the launch string with the terminal handed over. The program then
// ends as the renderer's command did, as env and nice do; with --stay, the
// renderer's output stays with a line under it until a key, and the status
// comes back, the terminal with it.
int launch(Application& app, const std::string& launch) {
  term::HandOver child(app.terminal());
  const int status =
      run_interpreter(command_interpreter(environ), launch, environ, child.child_signals());
  if (!stay().on || !child.pause(stay_line(status))) {
    child.keep();
    app.end_program(status);
  }
  return status;
}

void go_handler(Testmenu& f) {
  Application& app = f.app();
  // Every refusal comes before the panel is hidden, so the notice shows on it.
  const GoVerdict verdict = go_verdict(f.locale(), read_controls<kPanelFields>(f.handles()));
  if (!verdict.launches()) {
    ShowNotice(app, verdict.message, kNoticeType, verdict.title);
    return;
  }
  if (dry_run().on) {
    dry_run().launch = verdict.launch;
    app.end_program(0);
  }
  app.hide(f);
  std::string failure;
  try {
    stay().last_status = launch(app, verdict.launch);
  } catch (const RuntimeError& e) {
    failure = e.what();
  }
  app.show(f);
  if (!failure.empty()) ShowNotice(app, failure, kNoticeType, kErrorTitle);
}

void save_settings_handler(Testmenu& f, const WrittenNote& note) {
  Application& app = f.app();
  const SettingsRecord record = read_controls<kRecordFields>(f.handles());
  const std::string refusal = settings_save_refusal(record);
  if (!refusal.empty()) {
    ShowNotice(app, refusal, kNoticeType, kErrorTitle);
    return;
  }
  if (overwrite_refused(app, kSettingsFile)) return;
  write_or_tell(app, kSettingsFile, format_settings(record), note);
}

void write_defaults_handler(Testmenu& f, const WrittenNote& note) {
  Application& app = f.app();
  const TestmenuHandles& c = f.handles();
  if (overwrite_refused(app, kDefaultsFile)) return;
  write_or_tell(app, kDefaultsFile, format_defaults(c.Text1.text(), c.Text2.text()), note);
}

// F1: the focused control's help, in a box that F1 closes too.
void show_help(Application& app, const forms::Control& focused) {
  const ControlHelp* help = find_control_help(focused.name());
  if (help)
    app.message_box(help_box_text(*help), kNoticeType, help_box_title(*help), help_box_style());
}

void file_focus_handler(Testmenu& f) {
  const TestmenuHandles& c = f.handles();
  try {
    c.File1.set_path(c.Text2.text());
  } catch (const RuntimeError& e) {
    // The list keeps its folder; the focus stays in it without a new got-focus.
    ShowNotice(f.app(), e.what(), kNoticeType, kErrorTitle);
  }
}

// Once the form's controls are built; the handlers live as long as they do.
void attach_handlers(Testmenu& f) {
  const TestmenuHandles& c = f.handles();
  const WrittenNote note = attach_preview(f, [&c] { return read_controls<kPanelFields>(c); });
  f.on_load = [&f] { load_handler(f); };
  c.Command1.on_click = [&f] { go_handler(f); };
  c.Command2.on_click = [&f] { f.app().end_program(stay().last_status); };
  c.Command3.on_click = [&f, note] { write_defaults_handler(f, note); };
  c.Command4.on_click = [&f, note] { save_settings_handler(f, note); };
  c.Command5.on_click = [&f] { about_handler(f.app()); };
  c.File1.on_click = [&c] { c.Text3.set_text(c.File1.file_name()); };
  c.File1.on_got_focus = [&f] { file_focus_handler(f); };
  c.HScroll1.on_change = [&c] { c.Label13.set_caption(number_text(c.HScroll1.value())); };
  f.on_help = [&f](const forms::Control& focused) { show_help(f.app(), focused); };
}

}  // namespace

std::string number_text(int n) {
  // Zero takes the blank as its sign: 0 gives " 0", the caption Label13 starts with.
  return (n < 0 ? "-" : " ") + std::to_string(std::abs(n));
}

void ShowNotice(Application& app, const std::string& message, int type, const std::string& title) {
  app.set_scheme_entry(cells::scheme::kActiveBorder, 2);
  app.bell();
  app.message_box(message, type, title);
  app.set_scheme_entry(cells::scheme::kActiveBorder, 7);
}

float AskChoice(Application& app, const std::string& message, int type, const std::string& title) {
  app.set_scheme_entry(cells::scheme::kActiveBorder, 14);
  app.bell();
  const int answer = app.message_box(message, type, title);
  app.set_scheme_entry(cells::scheme::kActiveBorder, 7);
  return static_cast<float>(answer);
}

PanelSnapshot snapshot(const Form& testmenu) {
  return read_controls<kPanelFields>(handles_of(testmenu));
}

SettingsRecord settings_from(const Form& testmenu) {
  return read_controls<kRecordFields>(handles_of(testmenu));
}

void apply_settings(Form& testmenu, const SettingsRecord& r) {
  set_controls(handles_of(testmenu), r);
}

void add_forms(Application& app) {
  add_testmenu_form(app, attach_handlers);
  add_info_form(app);
}

namespace {

Testmenu& load_with_scene(Application& app, const std::optional<std::string>& scene) {
  auto& f = dynamic_cast<Testmenu&>(app.form("Testmenu"));
  app.load(f);
  if (scene) f.handles().Text3.set_text(*scene);
  return f;
}

}  // namespace

void start(Application& app, const std::optional<std::string>& scene) {
  app.show(load_with_scene(app, scene));
}

GoVerdict verdict_at_start(Application& app, const std::optional<std::string>& scene) {
  return go_verdict(app.locale(), snapshot(load_with_scene(app, scene)));
}

}  // namespace panel

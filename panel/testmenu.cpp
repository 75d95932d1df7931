#include "panel/testmenu.h"

#include <limits.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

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
using forms::CommandButton;
using forms::FileListBox;
using forms::Form;
using forms::HScrollBar;
using forms::Label;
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
static_assert(kNoticeType == 0 && kOverwriteType == 257);

// The controls of Testmenu that the handlers use, found once when the form
// is built: a name missing from the control table, or a control of another
// kind, stops the build instead of a handler when it runs.
struct Controls {
  explicit Controls(Form& f)
      : Text1(f.get<TextBox>("Text1")),
        Text2(f.get<TextBox>("Text2")),
        Text3(f.get<TextBox>("Text3")),
        File1(f.get<FileListBox>("File1")),
        List1(f.get<ListBox>("List1")),
        HScroll1(f.get<HScrollBar>("HScroll1")),
        Label13(f.get<Label>("Label13")),
        Command1(f.get<CommandButton>("Command1")),
        Command2(f.get<CommandButton>("Command2")),
        Command3(f.get<CommandButton>("Command3")),
        Command4(f.get<CommandButton>("Command4")),
        Command5(f.get<CommandButton>("Command5")) {}
  TextBox &Text1, &Text2, &Text3;
  FileListBox& File1;
  ListBox& List1;
  HScrollBar& HScroll1;
  Label& Label13;
  CommandButton &Command1, &Command2, &Command3, &Command4, &Command5;
};

const std::string& text_of(const Form& f, const char* name) {
  return f.get<TextBox>(name).text();
}

// The first N fields as their controls hold them.
template <std::size_t N>
FieldValues<N> read_controls(const Form& f) {
  FieldValues<N> v;
  for (std::size_t i = 0; i < N; ++i) {
    const FieldRow& row = kFields[i];
    switch (row.kind) {
      case FieldKind::Text:
        v.text[i] = text_of(f, row.control);
        break;
      case FieldKind::ListIndex:
        v.number[i] = f.get<ListBox>(row.control).list_index();
        break;
      case FieldKind::Option:
      case FieldKind::Check:
        v.number[i] = f.get<MarkedControl>(row.control).value();
        break;
      case FieldKind::Quality:
        v.number[i] = f.get<HScrollBar>(row.control).value();
        break;
    }
  }
  return v;
}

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

void load_handler(Form& f, const Controls& c) {
  Application& app = f.app();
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
  apply_settings(f, record);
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

void go_handler(Form& f) {
  Application& app = f.app();
  // Every refusal comes before the panel is hidden, so the notice shows on it.
  const GoVerdict verdict = go_verdict(snapshot(f));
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

void save_settings_handler(Form& f, const WrittenNote& note) {
  Application& app = f.app();
  const SettingsRecord record = settings_from(f);
  const std::string refusal = settings_save_refusal(record);
  if (!refusal.empty()) {
    ShowNotice(app, refusal, kNoticeType, kErrorTitle);
    return;
  }
  if (overwrite_refused(app, kSettingsFile)) return;
  write_or_tell(app, kSettingsFile, format_settings(record), note);
}

void write_defaults_handler(Form& f, const Controls& c, const WrittenNote& note) {
  Application& app = f.app();
  if (overwrite_refused(app, kDefaultsFile)) return;
  write_or_tell(app, kDefaultsFile, format_defaults(c.Text1.text(), c.Text2.text()), note);
}

// F1: the focused control's help, in a box that F1 closes too.
void show_help(Application& app, const forms::Control& focused) {
  const ControlHelp* help = find_control_help(focused.name());
  if (help)
    app.message_box(help_box_text(*help), kNoticeType, help_box_title(*help), help_box_style());
}

void file_focus_handler(Form& f, const Controls& c) {
  try {
    c.File1.set_path(c.Text2.text());
  } catch (const RuntimeError& e) {
    // The list keeps its folder; the focus stays in it without a new got-focus.
    ShowNotice(f.app(), e.what(), kNoticeType, kErrorTitle);
  }
}

void attach_handlers(Form& f) {
  // The controls live as long as the form's build; the handlers with them.
  const auto c = std::make_shared<const Controls>(f);
  const WrittenNote note = attach_preview(f, snapshot);
  f.on_load = [&f, c] { load_handler(f, *c); };
  c->Command1.on_click = [&f] { go_handler(f); };
  c->Command2.on_click = [&f] { f.app().end_program(stay().last_status); };
  c->Command3.on_click = [&f, c, note] { write_defaults_handler(f, *c, note); };
  c->Command4.on_click = [&f, note] { save_settings_handler(f, note); };
  c->Command5.on_click = [&f] { about_handler(f.app()); };
  c->File1.on_click = [c] { c->Text3.set_text(c->File1.file_name()); };
  c->File1.on_got_focus = [&f, c] { file_focus_handler(f, *c); };
  c->HScroll1.on_change = [c] { c->Label13.set_caption(number_text(c->HScroll1.value())); };
  f.on_help = [&f](const forms::Control& focused) { show_help(f.app(), focused); };
}

}  // namespace

std::string number_text(int n) {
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

PanelSnapshot snapshot(const Form& f) {
  return read_controls<kPanelFields>(f);
}

SettingsRecord settings_from(const Form& f) {
  return read_controls<kRecordFields>(f);
}

void apply_settings(Form& f, const SettingsRecord& r) {
  for (std::size_t i = 0; i < kRecordFields; ++i) {
    const FieldRow& row = kFields[i];
    switch (row.kind) {
      case FieldKind::Text:
        f.get<TextBox>(row.control).set_text(r.text[i]);
        break;
      case FieldKind::ListIndex:
        f.get<ListBox>(row.control).set_list_index(r.number[i]);
        break;
      case FieldKind::Option:
      case FieldKind::Check:
        f.get<MarkedControl>(row.control).set_value(r.number[i]);
        break;
      case FieldKind::Quality:
        f.get<HScrollBar>(row.control).set_value(r.number[i]);
        break;
    }
  }
}

void add_forms(Application& app) {
  Form& f = add_testmenu_form(app);
  auto build_controls = f.build;
  f.build = [build_controls](Form& form) {
    build_controls(form);
    attach_handlers(form);
  };
  add_info_form(app);
}

namespace {

Form& load_with_scene(Application& app, const std::optional<std::string>& scene) {
  Form& f = app.form("Testmenu");
  app.load(f);
  if (scene) f.get<TextBox>("Text3").set_text(*scene);
  return f;
}

}  // namespace

void start(Application& app, const std::optional<std::string>& scene) {
  app.show(load_with_scene(app, scene));
}

GoVerdict verdict_at_start(Application& app, const std::optional<std::string>& scene) {
  return go_verdict(snapshot(load_with_scene(app, scene)));
}

}  // namespace panel

#include "panel/testmenu.h"

#include <cstdlib>

#include "about/info.h"
#include "panel/adapters.h"
#include "panel/launch.h"
#include "panel/preview.h"
#include "panel/testmenu_form.h"

extern char** environ;

namespace panel {

using forms::Application;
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
constexpr int kOverwriteType = 257;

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
         static_cast<int>(AskChoice(app, kOverwrite, kOverwriteType, kWarningTitle)) != 1;
}

void write_or_tell(Application& app, const char* file, const std::string& bytes) {
  try {
    write_file_whole(file, bytes);
  } catch (const RuntimeError& e) {
    ShowNotice(app, e.what(), 0, kErrorTitle);
  }
}

// ---- handlers

void load_handler(Form& f) {
  Application& app = f.app();
  app.set_scheme_entry(forms::scheme::kTitleBg, 5);
  app.set_scheme_entry(forms::scheme::kTitleFg, 15);
  ListBox& list = f.get<ListBox>("List1");
  for (const DisplayAdapter& row : kDisplayAdapters) list.add_item(row.item);

  // The restore of the settings file.
  if (!file_exists(kSettingsFile)) return;
  SettingsRecord record;
  try {
    record = read_settings_file(kSettingsFile);
  } catch (const RuntimeError& e) {
    // A bad file leaves every control at its design value and the file as it is.
    ShowNotice(app, e.what(), 0, kErrorTitle);
    return;
  }
  apply_settings(f, record);
  FileListBox& files = f.get<FileListBox>("File1");
  try {
    files.set_path(text_of(f, "Text2"));
    files.set_pattern("*.kmx");
  } catch (const RuntimeError& e) {
    ShowNotice(app, e.what(), 0, kErrorTitle);
  }
}

void go_handler(Form& f) {
  Application& app = f.app();
  // Every refusal comes before the panel is hidden, so the notice shows on it.
  const GoVerdict verdict = go_verdict(snapshot(f));
  if (!verdict.launches()) {
    ShowNotice(app, verdict.message, 0, verdict.title);
    return;
  }
  if (dry_run().on) {
    dry_run().launch = verdict.launch;
    app.end_program(0);
  }
  app.hide(f);
  app.terminal().suspend();
  int status = 0;
  try {
    status = run_interpreter(command_interpreter(environ), verdict.launch, environ);
  } catch (const RuntimeError& e) {
    app.terminal().resume();
    app.show(f);
    ShowNotice(app, e.what(), 0, kErrorTitle);
    return;
  }
  // The program ends as the renderer's command did, as env and nice do.
  app.end_program(status);
}

void save_settings_handler(Form& f) {
  Application& app = f.app();
  const SettingsRecord record = settings_from(f);
  const std::string refusal = settings_save_refusal(record);
  if (!refusal.empty()) {
    ShowNotice(app, refusal, 0, kErrorTitle);
    return;
  }
  if (overwrite_refused(app, kSettingsFile)) return;
  write_or_tell(app, kSettingsFile, format_settings(record));
}

void write_defaults_handler(Form& f) {
  Application& app = f.app();
  if (overwrite_refused(app, kDefaultsFile)) return;
  write_or_tell(app, kDefaultsFile, format_defaults(text_of(f, "Text1"), text_of(f, "Text2")));
}

void file_focus_handler(Form& f) {
  try {
    f.get<FileListBox>("File1").set_path(text_of(f, "Text2"));
  } catch (const RuntimeError& e) {
    // The list keeps its folder; the focus stays in it without a new got-focus.
    ShowNotice(f.app(), e.what(), 0, kErrorTitle);
  }
}

void attach_handlers(Form& f) {
  f.on_load = [&f] { load_handler(f); };
  f.get("Command1").on_click = [&f] { go_handler(f); };
  f.get("Command2").on_click = [&f] { f.app().end_program(0); };
  f.get("Command3").on_click = [&f] { write_defaults_handler(f); };
  f.get("Command4").on_click = [&f] { save_settings_handler(f); };
  f.get("Command5").on_click = [&f] { about::about_handler(f.app()); };
  auto& files = f.get<FileListBox>("File1");
  files.on_click = [&f, &files] { f.get<TextBox>("Text3").set_text(files.file_name()); };
  files.on_got_focus = [&f] { file_focus_handler(f); };
  auto& quality = f.get<HScrollBar>("HScroll1");
  quality.on_change = [&f, &quality] {
    f.get<Label>("Label13").set_caption(number_text(quality.value()));
  };
  attach_preview(f);
}

}  // namespace

std::string number_text(int n) {
  return (n < 0 ? "-" : " ") + std::to_string(std::abs(n));
}

void ShowNotice(Application& app, const std::string& message, int type, const std::string& title) {
  app.set_scheme_entry(forms::scheme::kActiveBorder, 2);
  app.bell();
  app.message_box(message, type, title);
  app.set_scheme_entry(forms::scheme::kActiveBorder, 7);
}

float AskChoice(Application& app, const std::string& message, int type, const std::string& title) {
  app.set_scheme_entry(forms::scheme::kActiveBorder, 14);
  app.bell();
  const int answer = app.message_box(message, type, title);
  app.set_scheme_entry(forms::scheme::kActiveBorder, 7);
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
  about::add_info_form(app);
}

void start(Application& app) {
  Form& f = app.form("Testmenu");
  app.load(f);
  app.show(f);
}

}  // namespace panel

// The option walk on the arguments of any command line, applied to a fresh wizard form on the
// fake machine (with the program's translation resources), against these properties:
//   - the options are the arguments the walk reaches: the first argument, and after each option
//     the next argument, skipping the value a folder, password or password file option takes; a
//     help switch ends the walk;
//   - the course: Usage exactly when a help switch is reached, else Quiet exactly when -quiet
//     or -passive is; dialogs are suppressed exactly when -suppressDialogs or -passive is
//     reached, and the run is passive exactly when -passive is;
//   - each folder edit and both password edits hold the form's default when their option is not
//     reached, else the (ANSI to UTF-16 converted) argument after the last such option, or
//     nothing when that option is the last argument; -passwordFile counts as -password with the
//     first line of the file its argument names (nothing where there is no such file);
//   - with arguments, a box is ticked exactly when an option reached names it: both install
//     boxes also by -suite, the load box
//     of the server also by -systemService, and the server's desktop box only when it is named
//     after the first -systemService (which unticks it) or there is none;
//   - without arguments the form keeps every box, every edit and its course as designed;
//   - applied once more with the choices of an earlier installation (as the setup does when
//     -suite finds one), the line leaves every box, edit and enabled state as one application
//     with those choices on a fresh form.
// Options are told apart with letter case ignored for A to Z only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "install/installation.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "property.h"
#include "setup/command_line.h"
#include "unit/headless_app.h"
#include "unit/translation_data.h"
#include "wizard/main_form.h"

namespace {

using vx::Ansi;
using vx::Course;
using vx::TMain;
using vx::Utf16;
using vx::fuzz::Show;
using vx::fuzz::Violated;

// The machine, the process-wide language catalogue and the application: made once, for a fresh
// form per input is what takes the time. A form leaves them as it found them but for the fakes'
// call log, which is emptied after each input.
// The one file on the machine's disk, in the working folder, and the password in it.
constexpr char kPasswordFile[] = "C:\\Setup\\pw.txt";
constexpr char16_t kPasswordInFile[] = u"from a file";

struct Machine {
  Machine() { fake.files.AddFile(kPasswordFile, "from a file\r\nsecond line\r\n"); }
  vx::os::FakeOs fake;
  vx::test::WithTranslationResources resources{fake};
  vx::lang::TLanguageCatalogue languages{fake.os};
  vx::lang::ScopedTranslationManager process_wide{languages};
  vx::test::HeadlessApp app;
};

// The eight boxes the command line decides, in this order.
enum Box {
  kServer,
  kLoadServer,
  kServerDesktop,
  kService,
  kAdmin,
  kLoadAdmin,
  kAdminDesktop,
  kAccount
};
constexpr size_t kBoxes = 8;
using Ticks = std::array<bool, kBoxes>;

std::array<vx::ui::CheckBox*, kBoxes> Boxes(TMain& m) {
  return {m.cbInstallServer,
          m.cbLoadServer,
          m.cbCreateDesktopShortcutServer,
          m.cbSystemService,
          m.cbInstallAdministration,
          m.cbLoadAdministration,
          m.cbCreateDesktopShortcutAdministration,
          m.cbCreateAdmin};
}

// What the command line decides on the form.
struct Choices {
  Ticks ticks{};
  Utf16 server, admin, password1, password2;
  bool quiet = false;
};

Choices Read(TMain& m) {
  Choices c;
  const auto boxes = Boxes(m);
  for (size_t i = 0; i < kBoxes; ++i) c.ticks[i] = boxes[i]->checked();
  c.server = m.LocationServer->text();
  c.admin = m.LocationAdministration->text();
  c.password1 = m.AdminPassword1->text();
  c.password2 = m.AdminPassword2->text();
  c.quiet = m.quiet_install();
  return c;
}

std::string ShowTicks(const Ticks& t) {
  std::string s;
  for (bool b : t) s += b ? '1' : '0';
  return s;
}

const char* Named(Course c) {
  return c == Course::Usage ? "Usage" : c == Course::Quiet ? "Quiet" : "Wizard";
}

std::string ShowArgs(const std::vector<Ansi>& args) {
  return "arguments " + Show(args);
}

bool SameAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

enum class Option {
  None,
  Server,
  ServerOnDesktop,
  ServerAtBoot,
  SystemService,
  Admin,
  AdminOnDesktop,
  AdminAtBoot,
  Password,
  PasswordFile,
  Quiet,
  Suite,
  Log,
  SuppressDialogs,
  Passive,
  Help
};

Option Named(std::string_view arg) {
  static const std::pair<std::string_view, Option> kNames[] = {
      {"-server", Option::Server},
      {"-serverondesktop", Option::ServerOnDesktop},
      {"-serveratboot", Option::ServerAtBoot},
      {"-systemservice", Option::SystemService},
      {"-admin", Option::Admin},
      {"-adminondesktop", Option::AdminOnDesktop},
      {"-adminatboot", Option::AdminAtBoot},
      {"-password", Option::Password},
      {"-passwordfile", Option::PasswordFile},
      {"-quiet", Option::Quiet},
      {"-suite", Option::Suite},
      {"-log", Option::Log},
      {"-suppressdialogs", Option::SuppressDialogs},
      {"-passive", Option::Passive},
      {"-help", Option::Help},
      {"/help", Option::Help},
      {"-?", Option::Help},
      {"/?", Option::Help}};
  for (const auto& [name, option] : kNames)
    if (SameAsciiCase(arg, name)) return option;
  return Option::None;
}

bool TakesValue(Option o) {
  return o == Option::Server || o == Option::Admin || o == Option::Password ||
         o == Option::PasswordFile || o == Option::Log;
}

// One option the walk reaches: its place in the argument list and what it names.
struct Reached {
  size_t at;
  Option option;
};

std::vector<Reached> Walk(const std::vector<Ansi>& args) {
  std::vector<Reached> reached;
  for (size_t i = 0; i < args.size(); ++i) {
    const Option o = Named(args[i]);
    reached.push_back({i, o});
    if (o == Option::Help) break;
    if (TakesValue(o)) ++i;
  }
  return reached;
}

void CheckEdit(const char* property, const std::vector<Ansi>& args,
               const std::vector<Reached>& reached, Option option, const Utf16& designed,
               const Utf16& text, const vx::os::Locale& locale) {
  std::optional<size_t> last;
  for (const Reached& r : reached)
    if (r.option == option) last = r.at;
  const Utf16 expected = !last                     ? designed
                         : *last + 1 < args.size() ? locale.FromAnsi(args[*last + 1])
                                                   : Utf16();
  if (text != expected)
    Violated(property, ShowArgs(args) + "\nthe edit holds " + Show(text) + "\nnot " +
                           Show(expected) + (last ? "" : " (its designed text)"));
}

void CheckWalk(const std::vector<Ansi>& args, const Choices& designed, Course course,
               const vx::DeploymentOptions& options, const Choices& after,
               const vx::os::Locale& locale, const vx::os::FakeFileSystem& files) {
  if (args.empty()) {
    if (course != Course::Wizard || after.ticks != designed.ticks ||
        after.server != designed.server || after.admin != designed.admin ||
        after.password1 != designed.password1 || after.password2 != designed.password2 ||
        after.quiet)
      Violated("no arguments change nothing",
               "ticks " + ShowTicks(after.ticks) + " designed " + ShowTicks(designed.ticks));
    return;
  }
  const std::vector<Reached> reached = Walk(args);
  auto reaches = [&](Option o) {
    for (const Reached& r : reached)
      if (r.option == o) return true;
    return false;
  };

  const Course expected_course = reaches(Option::Help) ? Course::Usage
                                 : reaches(Option::Quiet) || reaches(Option::Passive)
                                     ? Course::Quiet
                                     : Course::Wizard;
  if (course != expected_course)
    Violated("the course follows the help, quiet and passive switches reached",
             ShowArgs(args) + "\ncourse " + Named(course) + " not " + Named(expected_course));
  // Options after a help switch are never reached, so their flags stay unset.
  if (options.passive != reaches(Option::Passive) ||
      options.suppress_dialogs != (reaches(Option::SuppressDialogs) || reaches(Option::Passive)))
    Violated("-passive is a quiet run with dialogs suppressed",
             ShowArgs(args) + "\npassive " + std::to_string(options.passive) + ", suppressed " +
                 std::to_string(options.suppress_dialogs));

  CheckEdit("the server folder comes from the last -server reached", args, reached, Option::Server,
            designed.server, after.server, locale);
  CheckEdit("the administration folder comes from the last -admin reached", args, reached,
            Option::Admin, designed.admin, after.admin, locale);
  // The password: the last -password's value, or the first line of the file the last
  // -passwordFile names (the machine's one file is kPasswordFile; any other name reads nothing).
  std::optional<Reached> last_password;
  for (const Reached& r : reached)
    if (r.option == Option::Password || r.option == Option::PasswordFile) last_password = r;
  Utf16 password = designed.password1;
  if (last_password) {
    const size_t at = last_password->at + 1;
    password = at >= args.size()                           ? Utf16()
               : last_password->option == Option::Password ? locale.FromAnsi(args[at])
               : files.Contents(args[at])                  ? Utf16(kPasswordInFile)
                                                           : Utf16();
  }
  if (after.password1 != password || after.password2 != password)
    Violated("both password edits come from the last -password or -passwordFile reached",
             ShowArgs(args) + "\nthe edits hold " + Show(after.password1) + " and " +
                 Show(after.password2) + "\nnot " + Show(password));

  // The server's desktop box: unticked by the first -systemService, ticked by any
  // -serverOnDesktop after it (a later -systemService finds its box ticked and does nothing).
  std::optional<size_t> first_service, last_desktop;
  for (const Reached& r : reached) {
    if (r.option == Option::SystemService && !first_service) first_service = r.at;
    if (r.option == Option::ServerOnDesktop) last_desktop = r.at;
  }
  Ticks expected{};
  expected[kServer] = reaches(Option::Server) || reaches(Option::Suite);
  expected[kLoadServer] = reaches(Option::ServerAtBoot) || reaches(Option::SystemService);
  expected[kServerDesktop] = last_desktop && (!first_service || *last_desktop > *first_service);
  expected[kService] = reaches(Option::SystemService);
  expected[kAdmin] = reaches(Option::Admin) || reaches(Option::Suite);
  expected[kLoadAdmin] = reaches(Option::AdminAtBoot);
  expected[kAdminDesktop] = reaches(Option::AdminOnDesktop);
  expected[kAccount] = reaches(Option::Password) || reaches(Option::PasswordFile);
  if (after.ticks != expected)
    Violated("a box is ticked exactly when an option reached names it",
             ShowArgs(args) + "\nticks " + ShowTicks(after.ticks) + " not " + ShowTicks(expected) +
                 "\n(server, load, desktop, service, admin, load, desktop, account)");
}

// Everything the command line sets on the form, with what a person could then change: each box
// ticked and enabled, each edit's text and whether it is enabled, the course.
std::string FormState(TMain& m) {
  std::string state;
  for (vx::ui::CheckBox* box : Boxes(m)) {
    state += box->checked() ? '1' : '0';
    state += box->enabled() ? 'e' : '-';
  }
  for (vx::ui::Edit* edit :
       {m.LocationServer, m.LocationAdministration, m.AdminPassword1, m.AdminPassword2}) {
    state += " " + vx::Utf16ToUtf8(edit->text());
    state += edit->enabled() ? "(e)" : "(-)";
  }
  return state + (m.quiet_install() ? " quiet" : "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Machine machine;
  const std::vector<Ansi> args =
      vx::SplitCommandLine(std::string_view(reinterpret_cast<const char*>(data), size));
  {
    TMain form(machine.fake.os, machine.app);
    const Choices designed = Read(form);
    vx::DeploymentOptions options;
    const Course course = vx::ApplyCommandLine(args, form, &options);
    CheckWalk(args, designed, course, options, Read(form), machine.fake.locale, machine.fake.files);
  }
  {
    // The setup applies the line once more when -suite finds an earlier installation: that
    // second application must leave the form as one application with those choices would.
    const uint8_t bits = size ? data[size - 1] : 0;
    vx::install::SetupChoices earlier;
    earlier.install_server = bits & 1;
    earlier.server_folder = u"C:\\Earlier Server";
    earlier.system_service = bits & 2;
    earlier.load_server = (bits & 4) || earlier.system_service;
    earlier.server_desktop_shortcut = bits & 8;
    earlier.install_admin = (bits & 16) || !earlier.install_server;
    earlier.admin_folder = u"D:\\Earlier Admin";
    earlier.load_admin = bits & 32;
    earlier.admin_desktop_shortcut = bits & 64;
    TMain twice(machine.fake.os, machine.app);
    vx::ApplyCommandLine(args, twice);
    vx::ApplyCommandLine(args, twice, nullptr, &earlier);
    TMain once(machine.fake.os, machine.app);
    vx::ApplyCommandLine(args, once, nullptr, &earlier);
    if (FormState(twice) != FormState(once))
      Violated(
          "a line applied again with an earlier installation's choices leaves the form as "
          "one application with them",
          ShowArgs(args) + "\n" + FormState(twice) + "\nnot\n" + FormState(once));
  }
  // The fakes log every call; an emptied log keeps the machine's memory as it was, so that
  // libFuzzer's leak check stays quiet.
  machine.fake.faults.Clear();
  return 0;
}

#include "setup/command_line.h"

#include <algorithm>

#include "setup/password_file.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

bool IsSeparator(char c) {
  auto b = static_cast<unsigned char>(c);
  return b >= 1 && b <= 32;
}

// Reads one argument starting at pos; returns it (empty at the end of the line).
Ansi NextArgument(std::string_view line, size_t& pos) {
  for (;;) {
    while (pos < line.size() && IsSeparator(line[pos])) ++pos;
    if (pos + 1 < line.size() && line[pos] == '"' && line[pos + 1] == '"')
      pos += 2;  // an empty pair where an argument would begin counts as a blank
    else
      break;
  }
  Ansi arg;
  while (pos < line.size() && line[pos] != '\0' && !IsSeparator(line[pos])) {
    if (line[pos] == '"') {
      ++pos;
      while (pos < line.size() && line[pos] != '\0' && line[pos] != '"') arg.push_back(line[pos++]);
      if (pos < line.size() && line[pos] == '"') ++pos;
    } else {
      arg.push_back(line[pos++]);
    }
  }
  return arg;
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
  Help,
};

Option Match(std::string_view arg) {
  static const struct {
    const char* text;
    Option option;
  } kOptions[] = {
      {"-server", Option::Server},
      {"-serverOnDesktop", Option::ServerOnDesktop},
      {"-serverAtBoot", Option::ServerAtBoot},
      {"-systemService", Option::SystemService},
      {"-admin", Option::Admin},
      {"-adminOnDesktop", Option::AdminOnDesktop},
      {"-adminAtBoot", Option::AdminAtBoot},
      {"-password", Option::Password},
      {"-passwordFile", Option::PasswordFile},
      {"-quiet", Option::Quiet},
      {"-suite", Option::Suite},
      {"-log", Option::Log},
      {"-suppressDialogs", Option::SuppressDialogs},
      {"-passive", Option::Passive},
      {"-help", Option::Help},
      {"/help", Option::Help},
      {"-?", Option::Help},
      {"/?", Option::Help},
  };
  for (const auto& o : kOptions)
    if (SameTextAscii(arg, o.text)) return o.option;
  return Option::None;
}

// Every item of the command line, the program's own name first.
std::vector<Ansi> SplitItems(std::string_view command_line) {
  std::vector<Ansi> items;
  size_t pos = 0;
  for (;;) {
    Ansi item = NextArgument(command_line, pos);
    if (item.empty()) break;
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

std::vector<Ansi> SplitCommandLine(std::string_view command_line) {
  std::vector<Ansi> args = SplitItems(command_line);
  if (!args.empty()) args.erase(args.begin());  // the program's own name
  return args;
}

Ansi CommandLineForLog(std::string_view command_line) {
  Ansi text;
  bool secret = false;
  for (const Ansi& item : SplitItems(command_line)) {
    if (!text.empty()) text += ' ';
    if (secret)
      text += "***";
    else if (std::any_of(item.begin(), item.end(), IsSeparator))
      text += '"' + item + '"';
    else
      text += item;
    // Whatever follows the option's name, also where the walk takes the name for another
    // option's value, may be a password.
    secret = SameTextAscii(item, "-password");
  }
  return text;
}

namespace {

// The choices an earlier installation stands for, set as clicks would set them: the programs and
// their folders first, then the service (whose rule ticks the Run value and unticks the desktop
// shortcut), then the rest. The administration account is left as it is.
void TakeEarlierChoices(const install::SetupChoices& earlier, TMain& main) {
  main.cbInstallServer->SetChecked(earlier.install_server);
  if (earlier.install_server) main.LocationServer->SetText(earlier.server_folder);
  main.cbInstallAdministration->SetChecked(earlier.install_admin);
  if (earlier.install_admin) main.LocationAdministration->SetText(earlier.admin_folder);
  main.cbSystemService->SetChecked(earlier.system_service);
  main.cbLoadServer->SetChecked(earlier.load_server);
  main.cbCreateDesktopShortcutServer->SetChecked(earlier.server_desktop_shortcut);
  main.cbLoadAdministration->SetChecked(earlier.load_admin);
  main.cbCreateDesktopShortcutAdministration->SetChecked(earlier.admin_desktop_shortcut);
}

// The account's password, set as -password sets it.
void SetPassword(TMain& main, const Utf16& password) {
  main.cbCreateAdmin->SetChecked(true);
  main.AdminPassword1->SetText(password);
  main.AdminPassword2->SetText(password);
}

// The password in `file`, read when the walk first meets that name; the empty text where it
// cannot be read (the error is kept for the setup).
Utf16 PasswordFromFile(const Ansi& file, TMain& main, DeploymentOptions& options) {
  for (const auto& [name, password] : options.password_files)
    if (name == file) return password;
  const os::Os& os = main.os();
  Utf16 error;
  std::optional<Utf16> password = ReadPasswordFile(file, os.files, os.locale, os.system, error);
  if (!password && !options.password_file_error) options.password_file_error = error;
  options.password_files.emplace_back(file, password.value_or(Utf16()));
  return options.password_files.back().second;
}

}  // namespace

Course ApplyCommandLine(const std::vector<Ansi>& args, TMain& main, DeploymentOptions* deployment,
                        const install::SetupChoices* earlier) {
  DeploymentOptions ignored;
  DeploymentOptions& options = deployment ? *deployment : ignored;
  if (!args.empty()) {
    for (ui::CheckBox* box :
         {main.cbInstallServer, main.cbLoadServer, main.cbCreateDesktopShortcutServer,
          main.cbSystemService, main.cbInstallAdministration, main.cbLoadAdministration,
          main.cbCreateDesktopShortcutAdministration, main.cbCreateAdmin})
      box->SetChecked(false);
  }
  const os::Locale& locale = main.os().locale;
  for (size_t i = 0; i < args.size(); ++i) {
    // A value-taking option consumes the next argument whatever it is.
    auto value = [&]() -> Utf16 { return ++i < args.size() ? locale.FromAnsi(args[i]) : Utf16(); };
    switch (Match(args[i])) {
      case Option::Server:
        main.cbInstallServer->SetChecked(true);
        main.LocationServer->SetText(value());
        break;
      case Option::ServerOnDesktop:
        main.cbCreateDesktopShortcutServer->SetChecked(true);
        break;
      case Option::ServerAtBoot:
        main.cbLoadServer->SetChecked(true);
        break;
      case Option::SystemService:
        main.cbSystemService->SetChecked(true);
        break;
      case Option::Admin:
        main.cbInstallAdministration->SetChecked(true);
        main.LocationAdministration->SetText(value());
        break;
      case Option::AdminOnDesktop:
        main.cbCreateDesktopShortcutAdministration->SetChecked(true);
        break;
      case Option::AdminAtBoot:
        main.cbLoadAdministration->SetChecked(true);
        break;
      case Option::Password:
        SetPassword(main, value());
        break;
      case Option::PasswordFile:
        SetPassword(main, PasswordFromFile(++i < args.size() ? args[i] : Ansi(), main, options));
        break;
      case Option::Quiet:
        main.SetQuietInstall();
        break;
      case Option::Suite:
        options.suite = true;
        if (earlier) {
          TakeEarlierChoices(*earlier, main);
        } else {
          // Both programs, into the folders the edits hold: proposed by the form unless an
          // option before set them.
          main.cbInstallServer->SetChecked(true);
          main.cbInstallAdministration->SetChecked(true);
        }
        break;
      case Option::Log:
        options.log_file = ++i < args.size() ? args[i] : Ansi();
        break;
      case Option::SuppressDialogs:
        options.suppress_dialogs = true;
        break;
      case Option::Passive:
        main.SetQuietInstall();
        options.suppress_dialogs = true;
        options.passive = true;
        break;
      case Option::Help:
        return Course::Usage;
      case Option::None:
        break;  // unknown arguments are ignored
    }
  }
  return main.quiet_install() ? Course::Quiet : Course::Wizard;
}

}  // namespace vx

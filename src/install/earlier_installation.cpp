#include "install/earlier_installation.h"

#include <memory>
#include <string_view>

#include "winsys/shortcut_link.h"
#include "winsys/special_folder.h"

namespace vx::install {
namespace {

// The program a command line starts: its first item, in double quotes or up to a blank.
Ansi ProgramOf(std::string_view command_line) {
  if (command_line.starts_with('"')) {
    const size_t end = command_line.find('"', 1);
    return Ansi(command_line.substr(1, end == std::string_view::npos ? end : end - 1));
  }
  return Ansi(command_line.substr(0, command_line.find(' ')));
}

// The program the string value `name` of the key `subkey` starts (a command line), where there is
// such a value.
std::optional<Ansi> ProgramInValue(os::Registry& registry, const char* subkey, const char* name) {
  std::unique_ptr<os::RegistryKey> key;
  Ansi value;
  if (registry.OpenKey(subkey, os::kKeyRead, key) || key->ReadString(name, value))
    return std::nullopt;
  return ProgramOf(value);
}

std::optional<Ansi> LinkTarget(os::Os& os, const Ansi& link) {
  if (!os.files.FileExists(link)) return std::nullopt;
  return os.links.Target(os.locale.FromAnsi(link));
}

// Whether `path` names `program` (by its file name, in any letter case) in a folder that holds
// it; that folder, without its trailing backslash, goes to `folder`.
bool Holds(const os::Os& os, const char* program, const std::optional<Ansi>& path, Utf16& folder) {
  if (!path) return false;
  const Ansi in = FolderOf(*path, os.locale);
  if (in.size() < 2 || !SameTextAscii(std::string_view(*path).substr(in.size()), program) ||
      !os.files.FileExists(in + program))
    return false;
  folder = os.locale.FromAnsi(std::string_view(in).substr(0, in.size() - 1));
  return true;
}

}  // namespace

std::optional<SetupChoices> FindEarlierInstallation(const InstallationContext& context) {
  os::Os& os = context.os;
  const Ansi group =
      WithTrailingBackslash(context.shortcuts.ProgramsFolder(), os.locale) + "Vexora Suite\\";
  const Ansi desktop = WithTrailingBackslash(context.shortcuts.DesktopFolder(), os.locale);
  const Ansi startup = WithTrailingBackslash(context.shortcuts.StartupFolder(), os.locale);
  const char* server = "Vexora.exe";
  const char* admin = "VexoraAdmin.exe";

  SetupChoices c;
  // The service manager keeps a registered service's configuration in its key.
  const std::optional<Ansi> service_program =
      ProgramInValue(os.registry, kServiceKeyPath, "ImagePath");
  const bool service = service_program.has_value();
  const std::optional<Ansi> run_program = ProgramInValue(os.registry, kRunKeyPath, "Vexora");
  // The first trace that leads to the program wins; the later ones are not looked at.
  c.install_server =
      Holds(os, server, service_program, c.server_folder) ||
      Holds(os, server, run_program, c.server_folder) ||
      Holds(os, server, LinkTarget(os, group + "Vexora.lnk"), c.server_folder) ||
      Holds(os, server, LinkTarget(os, group + "Vexora - Start Service.lnk"), c.server_folder) ||
      Holds(os, server, LinkTarget(os, desktop + "Vexora.lnk"), c.server_folder);
  const Ansi admin_link = "Vexora Administration.lnk";
  c.install_admin = Holds(os, admin, LinkTarget(os, group + admin_link), c.admin_folder) ||
                    Holds(os, admin, LinkTarget(os, startup + admin_link), c.admin_folder) ||
                    Holds(os, admin, LinkTarget(os, desktop + admin_link), c.admin_folder);
  if (!c.install_server && !c.install_admin) return std::nullopt;
  if (c.install_server) {
    c.system_service = service;
    c.load_server = service || run_program.has_value();
    c.server_desktop_shortcut = os.files.FileExists(desktop + "Vexora.lnk");
  }
  if (c.install_admin) {
    c.load_admin = os.files.FileExists(startup + admin_link);
    c.admin_desktop_shortcut = os.files.FileExists(desktop + admin_link);
  }
  return c;
}

}  // namespace vx::install

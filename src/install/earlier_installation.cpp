#include "install/earlier_installation.h"

#include <memory>
#include <string_view>

#include "winsys/shortcut_link.h"
#include "winsys/special_folder.h"

namespace vx::install {
namespace {

// The program a command line starts: in double quotes, or else, as Windows reads an unquoted
// path that holds blanks, up to the first ".exe" that ends an item (up to the first blank where
// there is none).
Ansi ProgramOf(std::string_view command_line) {
  if (command_line.starts_with('"')) {
    const size_t end = command_line.find('"', 1);
    return Ansi(command_line.substr(1, end == std::string_view::npos ? end : end - 1));
  }
  for (size_t at = 0; (at = command_line.find('.', at)) != std::string_view::npos; ++at) {
    const size_t end = at + 4;
    if (SameTextAscii(command_line.substr(at, 4), ".exe") &&
        (end == command_line.size() || command_line[end] == ' '))
      return Ansi(command_line.substr(0, end));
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

// Whether `path` names the file `name` (in any letter case) in a folder that holds `program`;
// that folder, without its trailing backslash, goes to `folder`.
bool Holds(const os::Os& os, const char* name, const char* program, const std::optional<Ansi>& path,
           Utf16& folder) {
  if (!path) return false;
  const Ansi in = FolderOf(*path, os.locale);
  if (in.size() < 2 || !SameTextAscii(std::string_view(*path).substr(in.size()), name) ||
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
  const std::optional<Ansi> run_program = ProgramInValue(os.registry, kRunKeyPath, "Vexora");
  // The service's key, where the service manager keeps its program, outlives a service that was
  // removed while it ran; but the run deletes the Run value whenever it chooses the service, so
  // a Run value means that the last run chose no service.
  const std::optional<Ansi> service_program =
      run_program ? std::nullopt : ProgramInValue(os.registry, kServiceKeyPath, "ImagePath");
  // The Apps & Features entry's icon is the program the last run installed (the administration
  // program where it installed both); unlike the shortcuts, it is the machine's.
  const std::optional<Ansi> entry_program =
      ProgramInValue(os.registry, kUninstallKeyPath, "DisplayIcon");
  // The first trace that leads to the program wins; the later ones are not looked at.
  Utf16& s = c.server_folder;
  c.install_server = Holds(os, server, server, service_program, s) ||
                     Holds(os, server, server, run_program, s) ||
                     Holds(os, server, server, LinkTarget(os, group + "Vexora.lnk"), s) ||
                     Holds(os, "StartService.bat", server,
                           LinkTarget(os, group + "Vexora - Start Service.lnk"), s) ||
                     Holds(os, server, server, LinkTarget(os, desktop + "Vexora.lnk"), s) ||
                     Holds(os, server, server, entry_program, s);
  const Ansi admin_link = "Vexora Administration.lnk";
  Utf16& a = c.admin_folder;
  c.install_admin = Holds(os, admin, admin, LinkTarget(os, group + admin_link), a) ||
                    Holds(os, admin, admin, LinkTarget(os, startup + admin_link), a) ||
                    Holds(os, admin, admin, LinkTarget(os, desktop + admin_link), a) ||
                    Holds(os, admin, admin, entry_program, a);
  if (!c.install_server && !c.install_admin) return std::nullopt;
  if (c.install_server) {
    c.system_service = service_program.has_value();
    c.load_server = c.system_service || run_program.has_value();
    c.server_desktop_shortcut = os.files.FileExists(desktop + "Vexora.lnk");
  }
  if (c.install_admin) {
    c.load_admin = os.files.FileExists(startup + admin_link);
    c.admin_desktop_shortcut = os.files.FileExists(desktop + admin_link);
  }
  return c;
}

}  // namespace vx::install

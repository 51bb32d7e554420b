#include "install/earlier_installation.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "os/services.h"
#include "winsys/shortcut_link.h"
#include "winsys/special_folder.h"
#include "winsys/svc_manager.h"

namespace vx::install {
namespace {

constexpr char kServerProgram[] = "Vexora.exe";
constexpr char kAdminProgram[] = "VexoraAdmin.exe";

class Finder {
 public:
  explicit Finder(const InstallationContext& context) : c_(context), os_(context.os) {}

  std::optional<SetupChoices> Find() {
    const Ansi group = InFolder(c_.shortcuts.ProgramsFolder(), "Vexora Suite\\");
    const Ansi desktop = WithTrailingBackslash(c_.shortcuts.DesktopFolder(), os_.locale);
    const Ansi startup = WithTrailingBackslash(c_.shortcuts.StartupFolder(), os_.locale);
    const std::optional<Ansi> service_program = ServiceProgram();
    const std::optional<Ansi> run_program = RunValueProgram();

    SetupChoices choices;
    std::optional<Ansi> server = FirstHolding(
        kServerProgram,
        {service_program, run_program, LinkTarget(group + "Vexora.lnk"),
         LinkTarget(group + "Vexora - Start Service.lnk"), LinkTarget(desktop + "Vexora.lnk")});
    std::optional<Ansi> admin =
        FirstHolding(kAdminProgram, {LinkTarget(group + "Vexora Administration.lnk"),
                                     LinkTarget(startup + "Vexora Administration.lnk"),
                                     LinkTarget(desktop + "Vexora Administration.lnk")});
    if (!server && !admin) return std::nullopt;
    if (server) {
      choices.install_server = true;
      choices.server_folder = os_.locale.FromAnsi(*server);
      choices.system_service = service_registered_;
      choices.load_server = choices.system_service || run_program.has_value();
      choices.server_desktop_shortcut = os_.files.FileExists(desktop + "Vexora.lnk");
    }
    if (admin) {
      choices.install_admin = true;
      choices.admin_folder = os_.locale.FromAnsi(*admin);
      choices.load_admin = os_.files.FileExists(startup + "Vexora Administration.lnk");
      choices.admin_desktop_shortcut = os_.files.FileExists(desktop + "Vexora Administration.lnk");
    }
    return choices;
  }

 private:
  Ansi InFolder(Ansi folder, std::string_view name) const {
    return WithTrailingBackslash(std::move(folder), os_.locale) + Ansi(name);
  }

  // The first of `paths` that names `program` (by its file name, in any letter case) in a
  // folder that holds it: that folder, without its trailing backslash.
  std::optional<Ansi> FirstHolding(const char* program,
                                   std::initializer_list<std::optional<Ansi>> paths) const {
    for (const std::optional<Ansi>& path : paths) {
      if (!path) continue;
      const Ansi folder = FolderOf(*path, os_.locale);
      if (folder.size() < 2 ||
          !SameTextAscii(std::string_view(*path).substr(folder.size()), program))
        continue;
      if (!os_.files.FileExists(folder + program)) continue;
      return folder.substr(0, folder.size() - 1);
    }
    return std::nullopt;
  }

  // The program a command line starts: its first item, in double quotes or up to a blank.
  static Ansi ProgramOf(std::string_view command_line) {
    if (command_line.starts_with('"')) {
      const size_t end = command_line.find('"', 1);
      return Ansi(command_line.substr(1, end == std::string_view::npos ? end : end - 1));
    }
    return Ansi(command_line.substr(0, command_line.find(' ')));
  }

  // The program the service starts, where it is registered and its configuration can be read.
  std::optional<Ansi> ServiceProgram() {
    if (!c_.services) return std::nullopt;
    std::vector<uint8_t> config;
    try {
      c_.services->GetServiceConfig(kServiceName, config);
    } catch (const Error&) {
      return std::nullopt;  // not registered, or not to be opened
    }
    service_registered_ = true;
    if (config.size() < sizeof(os::QueryServiceConfigBlock)) return std::nullopt;
    os::QueryServiceConfigBlock block;
    std::memcpy(&block, config.data(), sizeof block);
    // The path lies in the block, after the fixed part; anything else is not trusted.
    const char* begin = reinterpret_cast<const char*>(config.data());
    const char* end = begin + config.size();
    const char* path = block.binary_path_name;
    if (path == nullptr || path < begin + sizeof block || path >= end) return std::nullopt;
    return ProgramOf(std::string_view(path, strnlen(path, static_cast<size_t>(end - path))));
  }

  std::optional<Ansi> RunValueProgram() const {
    std::unique_ptr<os::RegistryKey> key;
    if (os_.registry.OpenKey(kRunKeyPath, os::kKeyRead, key)) return std::nullopt;
    Ansi value;
    if (key->ReadString("Vexora", value)) return std::nullopt;
    return ProgramOf(value);
  }

  std::optional<Ansi> LinkTarget(const Ansi& link) const {
    if (!os_.files.FileExists(link)) return std::nullopt;
    return os_.links.Target(os_.locale.FromAnsi(link));
  }

  const InstallationContext& c_;
  os::Os& os_;
  bool service_registered_ = false;
};

}  // namespace

std::optional<SetupChoices> FindEarlierInstallation(const InstallationContext& context) {
  return Finder(context).Find();
}

}  // namespace vx::install

// The fake machine's clock, process, launcher and profile writer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "os/clock.h"
#include "os/fake/fake_file_system.h"
#include "os/fake/fault_plan.h"
#include "os/launcher.h"
#include "os/profile.h"
#include "os/system.h"

namespace vx::os {

// A clock that moves only when the program sleeps (or a test advances it); the tick count
// wraps at 2^32 as GetTickCount does.
class FakeClock : public Clock {
 public:
  uint32_t TickCount() const override { return tick; }
  // Advances the tick count by `milliseconds` and records the sleep; then runs on_sleep.
  void Sleep(uint32_t milliseconds) override;
  // 15 December 2026, the time of day the tick count's milliseconds since midnight.
  LocalTime Now() const override;

  uint32_t tick = 100000;
  std::vector<uint32_t> sleeps;
  // Runs after each sleep with the new tick count (services move on while the program sleeps).
  std::vector<std::function<void(uint32_t tick)>> on_sleep;

  // Clock milliseconds between two looks at the message queue while a fake waits.
  static constexpr uint32_t kPumpStepMs = 50;
  // Whether tick count `now` has reached `at`, across the wrap.
  static bool Reached(uint32_t now, uint32_t at) { return static_cast<int32_t>(now - at) >= 0; }
};

// What FakeSystem::ExitProcess throws in place of ending the test: no std::exception, so that
// the program's own handlers, which would never see the process end, do not take it for an
// error.
struct ProcessExit {
  explicit ProcessExit(uint32_t code) : exit_code(code) {}
  uint32_t exit_code;
};

class FakeSystem : public System {
 public:
  FakeSystem();
  // The text of `messages` for the code, empty for a code it lacks.
  Ansi ErrorMessage(ErrorCode code) const override;
  Ansi ModulePath() const override { return module_path; }
  bool IsNtPlatform() const override { return nt_platform; }
  Ansi ProgramVersion() const override { return program_version; }
  Ansi VersionString(std::string_view name) const override {
    auto it = version_strings.find(Ansi(name));
    return it == version_strings.end() ? Ansi() : it->second;
  }
  // Appends to `standard_error`; false when `has_standard_error` is false.
  bool WriteStandardError(std::string_view text) override;
  Ansi UserSid() const override { return user_sid; }
  // Records the code and throws ProcessExit.
  [[noreturn]] void ExitProcess(uint32_t exit_code) override;

  Ansi module_path = "C:\\Setup\\Install.exe";
  // The administrator running the setup.
  Ansi user_sid = "S-1-5-21-1-2-3-500";
  bool nt_platform = true;
  Ansi program_version = "1.0.0.0";
  std::map<Ansi, Ansi> version_strings{{"CompanyName", "Vexora"}, {"ProductVersion", "1.0.0.0"}};
  bool has_standard_error = true;
  std::string standard_error;
  std::optional<uint32_t> exit_code;
  // The system's texts of the codes the program meets, as English Windows words them.
  std::map<ErrorCode, Ansi> messages;
};

// ShellExecuteAsUser: the desktop's shell takes the request when every call of the chain
// succeeds; each asks the fault plan by its name in ShellRequest::failed_call
// ("CoCreateInstance(ShellWindows)", "FindWindowSW", "QueryInterface(IServiceProvider)",
// "QueryService(SID_STopLevelBrowser)", "QueryActiveShellView",
// "GetItemObject(SVGIO_BACKGROUND)", "QueryInterface(IShellFolderViewDual)", "get_Application",
// "QueryInterface(IShellDispatch2)", "IShellDispatch2::ShellExecute"). An injected Win32 code
// becomes its HRESULT; without `desktop_shell` FindWindowSW finds no desktop window (S_FALSE).
// A request taken is recorded; one that was not starts nothing and is not recorded. The shell
// opens what it was given later, on its own: a file missing on the fake disk is taken all the
// same, and recorded with `found` false.
class FakeLauncher : public Launcher {
 public:
  FakeLauncher(FakeFileSystem& files, FaultPlan& faults) : files_(files), faults_(faults) {}
  ShellRequest ShellExecuteAsUser(const Ansi& verb, const Ansi& file, const Ansi& parameters,
                                  const Ansi& directory, int show_command) override;

  // A request the desktop's shell took: started as the signed-in user.
  struct Launch {
    Ansi verb, file, parameters, directory;
    int show_command;
    bool found;  // the file named was on the disk
  };
  // The calls of the chain that asks the desktop's shell to start a program as the signed-in
  // user, in order: the names a fault plan fails them by.
  static constexpr std::string_view kShellChain[] = {"CoCreateInstance(ShellWindows)",
                                                     "FindWindowSW",
                                                     "QueryInterface(IServiceProvider)",
                                                     "QueryService(SID_STopLevelBrowser)",
                                                     "QueryActiveShellView",
                                                     "GetItemObject(SVGIO_BACKGROUND)",
                                                     "QueryInterface(IShellFolderViewDual)",
                                                     "get_Application",
                                                     "QueryInterface(IShellDispatch2)",
                                                     "IShellDispatch2::ShellExecute"};

  // Whether a desktop shell runs in the session (Explorer).
  bool desktop_shell = true;
  std::vector<Launch> launches;
  // Runs at each call, once it is recorded (what else the machine shows at that moment).
  std::function<void(const Launch&)> on_launch;

 private:
  FakeFileSystem& files_;
  FaultPlan& faults_;
};

// WritePrivateProfileStringA over the fake disk. The file is created when missing (its folder
// must exist: kErrorPathNotFound); a name without a folder lives in "C:\Windows". Sections and
// keys compare without regard to case. An existing key gets its value in its own line; a new
// key goes after the last line of its section, a new section at the end of the file; every
// other line stays as it was. Lines end in CR LF. A held file fails as FakeFileSystem says.
// Checked with the fault plan as "WritePrivateProfileString", the flush (the same function
// with no section, key or value) as "WritePrivateProfileString(flush)".
class FakeProfile : public Profile {
 public:
  FakeProfile(FakeFileSystem& files, FaultPlan& faults) : files_(files), faults_(faults) {}
  ErrorCode WriteString(const Ansi& section, const Ansi& key, const Ansi& value,
                        const Ansi& file) override;
  ErrorCode Flush(const Ansi& file) override;

  // The files flushed, as passed.
  std::vector<Ansi> flushed;

 private:
  FakeFileSystem& files_;
  FaultPlan& faults_;
};

}  // namespace vx::os

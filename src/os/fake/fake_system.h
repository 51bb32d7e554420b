// The fake machine's clock, process, launcher and profile writer.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/clock.h"
#include "os/fake/fake_file_system.h"
#include "os/fake/fault_plan.h"
#include "os/launcher.h"
#include "os/profile.h"
#include "os/system.h"

namespace vx::os {

// A clock that moves only when the program sleeps (or a test advances it).
class FakeClock : public Clock {
 public:
  uint32_t TickCount() const override { return tick; }
  // Advances the tick count by `milliseconds` and records the sleep; then runs on_sleep.
  void Sleep(uint32_t milliseconds) override;

  uint32_t tick = 100000;
  std::vector<uint32_t> sleeps;
  // Runs after each sleep with the new tick count (services move on while the program sleeps).
  std::vector<std::function<void(uint32_t tick)>> on_sleep;
};

// What FakeSystem::ExitProcess throws in place of ending the test.
struct ProcessExit : std::runtime_error {
  explicit ProcessExit(uint32_t code)
      : std::runtime_error("process ended with " + std::to_string(code)), exit_code(code) {}
  uint32_t exit_code;
};

class FakeSystem : public System {
 public:
  Ansi ErrorMessage(ErrorCode code) const override;
  Ansi ModulePath() const override { return module_path; }
  bool IsNtPlatform() const override { return nt_platform; }
  // Records the code and throws ProcessExit.
  [[noreturn]] void ExitProcess(uint32_t exit_code) override;

  Ansi module_path = "C:\\Setup\\Install.exe";
  bool nt_platform = true;
  std::optional<uint32_t> exit_code;
};

class FakeLauncher : public Launcher {
 public:
  explicit FakeLauncher(FaultPlan& faults) : faults_(faults) {}
  intptr_t ShellExecute(const Ansi& verb, const Ansi& file, const Ansi& parameters,
                        const Ansi& directory, int show_command) override;

  struct Launch {
    Ansi verb, file, parameters, directory;
    int show_command;
  };
  std::vector<Launch> launches;

 private:
  FaultPlan& faults_;
};

// WritePrivateProfileStringA over the fake disk: sections and keys compare without regard to
// case; a new key goes at the end of its section, a new section at the end of the file; lines
// end in CR LF.
class FakeProfile : public Profile {
 public:
  FakeProfile(FakeFileSystem& files, FaultPlan& faults) : files_(files), faults_(faults) {}
  ErrorCode WriteString(const Ansi& section, const Ansi& key, const Ansi& value,
                        const Ansi& file) override;
  ErrorCode Flush(const Ansi& file) override;

  std::vector<Ansi> flushed;

 private:
  FakeFileSystem& files_;
  FaultPlan& faults_;
};

}  // namespace vx::os

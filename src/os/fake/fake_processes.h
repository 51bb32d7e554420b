// The fake machine's running processes.
//
// A test starts a process for a program file; while it runs, the file is held on the fake disk
// as Windows holds a running program's file (deleting or replacing it fails with
// kErrorAccessDenied), and released when the process ends. A process may have icons in the
// notification area; they stay there after the process ended unless removed, as on Windows.
// Termination can be refused (kErrorAccessDenied, as for a process of another user), and a
// terminated process can take a while (fake clock time) to end.
//
// Fault names: "CreateToolhelp32Snapshot" (FindByProgramFile finds nothing),
// "Shell_NotifyIcon" (one icon is not removed), "TerminateProcess",
// "MsgWaitForMultipleObjects" (the wait fails at once).
#pragma once

#include <optional>
#include <stdexcept>
#include <vector>

#include "os/fake/fake_file_system.h"
#include "os/fake/fake_system.h"
#include "os/processes.h"

namespace vx::os {

// What a wait without limit for a process that nothing will end throws: on Windows the
// program would hang there for good.
struct WaitsForever : std::logic_error {
  WaitsForever() : std::logic_error("wait without limit for a process that never ends") {}
};

class FakeProcesses : public Processes {
 public:
  FakeProcesses(FakeFileSystem& files, FakeClock& clock, FaultPlan& faults)
      : files_(files), clock_(clock), faults_(faults) {}
  std::unique_ptr<RunningProcess> FindByProgramFile(const Ansi& program_path) override;

  // --- For tests (no faults, no log) -------------------------------------------------------
  struct Process {
    Ansi program_file;  // as given to Start
    std::vector<uint32_t> tray_icons;
    // TerminateProcess fails with kErrorAccessDenied.
    bool refuse_termination = false;
    // Clock milliseconds from a successful termination until the process has ended.
    uint32_t end_delay_ms = 0;
    bool running = true;
    uint32_t exit_code = 0;  // once ended
    // The tick at which the process ends, once it is on its way out.
    std::optional<uint32_t> ends_at;
  };
  // Starts a process of `program_file` with notification-area icons `tray_icons`; returns its
  // id. The file is held from now until the process ends.
  uint32_t Start(const Ansi& program_file, std::vector<uint32_t> tray_icons = {});
  Process& process(uint32_t id) { return processes_.at(id); }
  // Ends the process by itself (or by someone else) with `exit_code`.
  void End(uint32_t id, uint32_t exit_code);
  // Ends every process whose end is due by the clock.
  void Update();

 private:
  class Running;
  FakeFileSystem& files_;
  FakeClock& clock_;
  FaultPlan& faults_;
  std::vector<Process> processes_;  // by id
};

}  // namespace vx::os

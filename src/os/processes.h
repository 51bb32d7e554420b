// Running processes: finding the one that runs a program file, and ending it.
//
// None of these operations raises: failures are reported through the results.
#pragma once

#include <cstdint>
#include <memory>

#include "base/text.h"

namespace vx::ui {
class Application;
}

namespace vx::os {

// A running process, found by its program file; the handle is closed when the object goes.
class RunningProcess {
 public:
  virtual ~RunningProcess() = default;
  // Removes every icon the process has placed in the taskbar's notification area. Returns
  // how many were removed.
  virtual int RemoveTrayIcons() = 0;
  // TerminateProcess: ends the process at once, without asking it to close. False when the
  // system refused.
  virtual bool Terminate(uint32_t exit_code) = 0;
  // Waits until the process has ended, handling the program's window messages meanwhile
  // (through `app`), for at most `limit_ms` milliseconds (kNoLimit: no limit). True when
  // the process has ended.
  static constexpr uint32_t kNoLimit = 0xFFFFFFFF;
  virtual bool WaitForEnd(ui::Application& app, uint32_t limit_ms) = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // The first running process whose program file is `program_path`, compared without regard
  // to letter case; null when none runs it.
  virtual std::unique_ptr<RunningProcess> FindByProgramFile(const Ansi& program_path) = 0;
};

}  // namespace vx::os

// Running processes: finding the one that runs a program file, and ending it.
//
// None of these operations raises: failures are reported through the results.
#pragma once

#include <cstdint>
#include <memory>

#include "base/text.h"
#include "os/message_pump.h"

namespace vx::os {

// A running process, found by its program file; the handle is closed when the object goes.
class RunningProcess {
 public:
  virtual ~RunningProcess() = default;
  // Removes every icon the process has placed in the taskbar's notification area. Returns
  // how many were removed. Icons are named by (window, id): the Win32 version tries the ids it
  // can read from the shell and the usual ones on every window of the process. Nothing is
  // removed once the process has ended (its windows are gone); call it before Terminate.
  virtual int RemoveTrayIcons() = 0;
  // TerminateProcess: ends the process at once, without asking it to close. False when the
  // system refused.
  virtual bool Terminate(uint32_t exit_code) = 0;
  // Waits until the process has ended, handling the program's window messages meanwhile
  // (through `app`), for at most `limit_ms` milliseconds (kNoLimit: no limit). True when
  // the process has ended (at once when it had ended already); false when the limit passed or
  // the wait failed. Bound the wait when Terminate was refused: the process may never end.
  static constexpr uint32_t kNoLimit = 0xFFFFFFFF;
  virtual bool WaitForEnd(MessagePump& app, uint32_t limit_ms) = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // The first running process whose program file is `program_path` (a full path), compared
  // without regard to letter case; the calling process itself is never found. Null when none
  // runs it or the processes cannot be listed. A file merely held open by a process is not
  // its program file.
  virtual std::unique_ptr<RunningProcess> FindByProgramFile(const Ansi& program_path) = 0;
};

}  // namespace vx::os

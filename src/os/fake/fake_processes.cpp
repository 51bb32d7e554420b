/*
 * Simulates processes whose ends fall due on the fake clock. Nothing ends by a timer: Terminate
 * only sets a due tick, and Update, which FindByProgramFile and the handle's methods call, turns
 * due ticks into ends through End. A handle keeps an id, the index into processes_, and entries
 * are not removed when a process ends, so the id stays valid afterwards.
 */
#include "os/fake/fake_processes.h"

#include <algorithm>

#include "os/message_pump.h"

namespace vx::os {
class FakeProcesses::Running : public RunningProcess {
 public:
  Running(FakeProcesses& owner, uint32_t id) : owner_(owner), id_(id) {}

  int RemoveTrayIcons() override {
    owner_.Update();
    Process& p = owner_.process(id_);
    if (!p.running) return 0;  // its windows are gone: nothing names its icons any more
    int removed = 0;
    std::vector<uint32_t> kept;
    for (uint32_t icon : p.tray_icons) {
      // Each icon is checked on its own, so one injected failure keeps just that icon in the list,
      // where a later call can try it again.
      if (owner_.faults_.Check("Shell_NotifyIcon") != kErrorSuccess) {
        kept.push_back(icon);
        continue;
      }
      ++removed;
    }
    p.tray_icons = std::move(kept);
    return removed;
  }

  bool Terminate(uint32_t exit_code) override {
    owner_.Update();
    if (owner_.faults_.Check("TerminateProcess") != kErrorSuccess) return false;
    Process& p = owner_.process(id_);
    // Windows refuses to terminate a process that has already ended (access denied).
    if (!p.running || p.refuse_termination) return false;
    if (p.ends_at) return true;  // on its way out already
    p.exit_code = exit_code;
    p.ends_at = owner_.clock_.tick + p.end_delay_ms;
    // Ends the process at once when end_delay_ms is 0. The exit code has to be set before this, as
    // Update hands it on to End.
    owner_.Update();
    return true;
  }

  // Time passes on the fake clock as the wait blocks (its sleeps are recorded), with the
  // application's messages handled every FakeClock::kPumpStepMs.
  bool WaitForEnd(MessagePump& app, uint32_t limit_ms) override {
    if (owner_.faults_.Check("MsgWaitForMultipleObjects") != kErrorSuccess) return false;
    uint32_t waited = 0;
    for (;;) {
      app.ProcessMessages();
      owner_.Update();
      // Looked up anew in each round: handling messages could start a process, and growing
      // processes_ can move its elements.
      const Process& p = owner_.process(id_);
      if (!p.running) return true;
      if (limit_ms != kNoLimit && waited >= limit_ms) return false;
      if (limit_ms == kNoLimit && !p.ends_at) throw WaitsForever();
      uint32_t step = FakeClock::kPumpStepMs;
      // With a pump step of 50, a limit of 120 and no nearer end, the sleeps are 50, 50 and 20.
      if (limit_ms != kNoLimit) step = std::min(step, limit_ms - waited);
      // Update has just left the process running, so its end still lies ahead and the unsigned
      // difference is not zero.
      if (p.ends_at) step = std::min(step, *p.ends_at - owner_.clock_.tick);
      owner_.clock_.Sleep(step);
      waited += step;
    }
  }

 private:
  FakeProcesses& owner_;
  uint32_t id_;
};

std::unique_ptr<RunningProcess> FakeProcesses::FindByProgramFile(const Ansi& program_path) {
  if (faults_.Check("CreateToolhelp32Snapshot") != kErrorSuccess) return nullptr;
  Update();
  const Ansi wanted = files_.FullPath(program_path);
  for (size_t id = 0; id < processes_.size(); ++id) {
    const Process& p = processes_[id];
    if (p.running && SameTextAscii(files_.FullPath(p.program_file), wanted))
      return std::make_unique<Running>(*this, static_cast<uint32_t>(id));
  }
  return nullptr;
}

uint32_t FakeProcesses::Start(const Ansi& program_file, std::vector<uint32_t> tray_icons) {
  Process p;
  p.program_file = program_file;
  p.tray_icons = std::move(tray_icons);
  processes_.push_back(std::move(p));
  files_.Hold(program_file, kErrorAccessDenied);
  return static_cast<uint32_t>(processes_.size() - 1);
}

void FakeProcesses::End(uint32_t id, uint32_t exit_code) {
  Process& p = processes_.at(id);
  if (!p.running) return;
  // Cleared before the search below, or the process would count itself and its file would stay
  // held.
  p.running = false;
  p.exit_code = exit_code;
  // The file stays held while another process still runs it.
  const Ansi file = files_.FullPath(p.program_file);
  const bool still_held = std::any_of(processes_.begin(), processes_.end(), [&](const Process& o) {
    return o.running && SameTextAscii(files_.FullPath(o.program_file), file);
  });
  if (!still_held) files_.Release(p.program_file);
}

void FakeProcesses::Update() {
  for (size_t id = 0; id < processes_.size(); ++id) {
    const Process& p = processes_[id];
    if (p.running && p.ends_at && FakeClock::Reached(clock_.tick, *p.ends_at))
      End(static_cast<uint32_t>(id), p.exit_code);
  }
}

}  // namespace vx::os

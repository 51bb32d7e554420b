// Placeholder, replaced with the real implementation.
#include "os/fake/fake_os.h"

namespace vx::os {

void FakeClock::Sleep(uint32_t milliseconds) {
  tick += milliseconds;
  sleeps.push_back(milliseconds);
  for (auto& hook : on_sleep) hook(tick);
}
Ansi FakeSystem::ErrorMessage(ErrorCode) const {
  return {};
}
void FakeSystem::ExitProcess(uint32_t code) {
  exit_code = code;
  throw ProcessExit(code);
}
intptr_t FakeLauncher::ShellExecute(const Ansi& verb, const Ansi& file, const Ansi& parameters,
                                    const Ansi& directory, int show_command) {
  launches.push_back({verb, file, parameters, directory, show_command});
  return 42;
}
ErrorCode FakeProfile::WriteString(const Ansi&, const Ansi&, const Ansi&, const Ansi&) {
  return kErrorAccessDenied;
}
ErrorCode FakeProfile::Flush(const Ansi&) {
  return kErrorSuccess;
}

}  // namespace vx::os

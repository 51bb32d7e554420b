// A program file kept in use the way a running program keeps it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "driver.h"

namespace vx::e2e {

// A process of the program started suspended: it holds its program file as a running one
// does (a stand-in program would end at once). Ended on destruction when it still exists.
class HeldProgram {
 public:
  explicit HeldProgram(const std::wstring& exe) {
    std::wstring command_line = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    const std::wstring folder = exe.substr(0, exe.rfind(L'\\'));
    if (!CreateProcessW(exe.c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, folder.c_str(), &startup, &info_))
      throw DriverError("cannot start " + Narrow(exe) + " (error " +
                        std::to_string(GetLastError()) + ")");
  }
  ~HeldProgram() {
    if (Running()) {
      TerminateProcess(info_.hProcess, 1);
      WaitForSingleObject(info_.hProcess, 10000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  HeldProgram(const HeldProgram&) = delete;
  HeldProgram& operator=(const HeldProgram&) = delete;

  bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  // Its exit code once it has ended within `limit`; nothing while it runs.
  std::optional<DWORD> WaitForEnd(Millis limit) const {
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
      return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
};

}  // namespace vx::e2e

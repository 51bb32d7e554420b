// Placeholder, replaced with the real implementation.
#include <windows.h>

#include "os/win32/win32_os.h"

namespace vx::os {

Ansi Win32Shell::ShellFolderPath(int csidl) const {
  return SpecialFolderPath(csidl);
}
bool Win32FileSystem::FileExists(const Ansi&) const {
  return false;
}
bool Win32FileSystem::DirectoryExists(const Ansi&) const {
  return false;
}
ErrorCode Win32FileSystem::CreateDirectories(const Ansi&) {
  return kErrorAccessDenied;
}
ErrorCode Win32FileSystem::CopyFile(const Ansi&, const Ansi&, bool) {
  return kErrorAccessDenied;
}
ErrorCode Win32FileSystem::DeleteFile(const Ansi&) {
  return kErrorAccessDenied;
}
ErrorCode Win32FileSystem::ReadFile(const Ansi&, Bytes&) const {
  return kErrorAccessDenied;
}
ErrorCode Win32FileSystem::WriteFile(const Ansi&, const Bytes&) {
  return kErrorAccessDenied;
}
ErrorCode Win32FileSystem::ReplaceFile(const Ansi&, const Ansi&) {
  return kErrorAccessDenied;
}
ErrorCode Win32Registry::CreateKey(const Ansi&, uint32_t, std::unique_ptr<RegistryKey>&) {
  return kErrorAccessDenied;
}
ErrorCode Win32Profile::WriteString(const Ansi&, const Ansi&, const Ansi&, const Ansi&) {
  return kErrorAccessDenied;
}
ErrorCode Win32Profile::Flush(const Ansi&) {
  return kErrorAccessDenied;
}
intptr_t Win32Launcher::ShellExecute(const Ansi&, const Ansi&, const Ansi&, const Ansi&, int) {
  return 0;
}
uint32_t Win32Clock::TickCount() const {
  return GetTickCount();
}
void Win32Clock::Sleep(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}
Ansi Win32System::ErrorMessage(ErrorCode) const {
  return {};
}
Ansi Win32System::ModulePath() const {
  return {};
}
bool Win32System::IsNtPlatform() const {
  return true;
}
void Win32System::ExitProcess(uint32_t exit_code) {
  ::ExitProcess(exit_code);
}

}  // namespace vx::os

// Placeholders, replaced family by family.
#include "os/fake/fake_os.h"

namespace vx::os {

// Logs the operation's name in call order and reports success, so a caller that tests the result
// with `if` carries on with its normal path.
ErrorCode FaultPlan::Check(std::string_view operation) {
  calls_.emplace_back(operation);
  return kErrorSuccess;
}
void FaultPlan::FailCall(std::string, ErrorCode, int) {}
void FaultPlan::FailAlways(std::string, ErrorCode) {}
void FaultPlan::FailLoggedCall(size_t, ErrorCode) {}
void FaultPlan::Clear() {}

// The disk answers as empty: queries find nothing, and calls that would change it are denied, so
// the two sides agree.
bool FakeFileSystem::FileExists(const Ansi&) const {
  return false;
}
bool FakeFileSystem::DirectoryExists(const Ansi&) const {
  return false;
}
ErrorCode FakeFileSystem::CreateDirectories(const Ansi&) {
  return kErrorAccessDenied;
}
ErrorCode FakeFileSystem::CopyFile(const Ansi&, const Ansi&, bool) {
  return kErrorAccessDenied;
}
ErrorCode FakeFileSystem::DeleteFile(const Ansi&) {
  return kErrorAccessDenied;
}
// The buffer is left untouched, so callers must look at the error before using it.
ErrorCode FakeFileSystem::ReadFile(const Ansi&, Bytes&) const {
  return kErrorAccessDenied;
}
ErrorCode FakeFileSystem::WriteFile(const Ansi&, const Bytes&) {
  return kErrorAccessDenied;
}
ErrorCode FakeFileSystem::ReplaceFile(const Ansi&, const Ansi&) {
  return kErrorAccessDenied;
}
void FakeFileSystem::AddFile(const Ansi&, std::string_view) {}
void FakeFileSystem::AddFile(const Ansi&, const Bytes&) {}
void FakeFileSystem::AddDirectory(const Ansi&) {}
std::optional<Bytes> FakeFileSystem::Contents(const Ansi&) const {
  return std::nullopt;
}
std::optional<std::string> FakeFileSystem::Text(const Ansi&) const {
  return std::nullopt;
}
std::vector<Ansi> FakeFileSystem::List() const {
  return {};
}
void FakeFileSystem::Hold(const Ansi&, ErrorCode) {}
void FakeFileSystem::Release(const Ansi&) {}
Ansi FakeFileSystem::FullPath(const Ansi& path) const {
  return path;
}

// No key object is handed out along with the error, so the pointer keeps whatever it held.
ErrorCode FakeRegistry::CreateKey(const Ansi&, uint32_t, std::unique_ptr<RegistryKey>&) {
  return kErrorAccessDenied;
}
bool FakeRegistry::KeyExists(const Ansi&) const {
  return false;
}
std::optional<Ansi> FakeRegistry::Value(const Ansi&, const Ansi&) const {
  return std::nullopt;
}
std::vector<Ansi> FakeRegistry::ValueNames(const Ansi&) const {
  return {};
}
void FakeRegistry::SetValue(const Ansi&, const Ansi&, const Ansi&) {}
void FakeRegistry::DeleteKey(const Ansi&) {}
void FakeRegistry::Deny(const Ansi&) {}

// Returns at once and only moves the clock. The tick advances before the hooks run, so they see
// the time after the sleep: from 1000, Sleep(250) calls them with 1250. A hook can thus change the
// machine while the program waits.
void FakeClock::Sleep(uint32_t milliseconds) {
  tick += milliseconds;
  sleeps.push_back(milliseconds);
  for (auto& hook : on_sleep) hook(tick);
}
Ansi FakeSystem::ErrorMessage(ErrorCode) const {
  return {};
}
// The real call does not return, so this one throws to keep the code after it from running. The
// code is stored first, so it can be read even after the exception is handled.
void FakeSystem::ExitProcess(uint32_t code) {
  exit_code = code;
  throw ProcessExit(code);
}
intptr_t FakeLauncher::ShellExecute(const Ansi& verb, const Ansi& file, const Ansi& parameters,
                                    const Ansi& directory, int show_command) {
  launches.push_back({verb, file, parameters, directory, show_command});
  // ShellExecute reports success with a value above 32, so 42 reads as a started program. The
  // launch is only recorded, whether or not the file exists.
  return 42;
}
ErrorCode FakeProfile::WriteString(const Ansi&, const Ansi&, const Ansi&, const Ansi&) {
  return kErrorAccessDenied;
}
ErrorCode FakeProfile::Flush(const Ansi&) {
  return kErrorSuccess;
}

ShellLinkResult FakeShellLinks::Save(const ShellLinkData&, const Utf16&) {
  // 0x80004005 is E_FAIL, the general COM failure, reported here for the stage of creating the
  // link object.
  return {ShellLinkResult::Stage::CreateFailed, static_cast<HResult>(0x80004005)};
}
std::optional<ShellLinkData> FakeShellLinks::Read(const Ansi&) const {
  return std::nullopt;
}

std::unique_ptr<ServiceLibrary> FakeServiceControl::LoadLibrary(const char*) {
  return nullptr;
}

// No process is running on this machine, so a null result here means "not found".
std::unique_ptr<RunningProcess> FakeProcesses::FindByProgramFile(const Ansi&) {
  return nullptr;
}

}  // namespace vx::os

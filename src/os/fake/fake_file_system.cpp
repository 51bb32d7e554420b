// Placeholder, replaced with the real implementation.
#include "os/fake/fake_os.h"

namespace vx::os {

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

}  // namespace vx::os

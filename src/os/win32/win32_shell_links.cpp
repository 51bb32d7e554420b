#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <memory>
#include <utility>

#include "os/win32/wide_text.h"
#include "os/win32/win32_os.h"

namespace vx::os {

// One reference to a COM object, released when the owner goes. Not in the unnamed namespace,
// as the link object the class keeps holds two.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }

  Interface* operator->() const { return p_; }
  Interface* get() const { return p_; }
  // Where a creating call puts the new reference; releases the one held before.
  void** OutVoid() {
    Reset();
    return reinterpret_cast<void**>(&p_);
  }

  // Asks the object for another of its interfaces.
  template <typename Other>
  HRESULT As(REFIID iid, ComPtr<Other>& out) const {
    return p_->QueryInterface(iid, out.OutVoid());
  }

 private:
  void Reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  Interface* p_ = nullptr;
};

namespace {

// The class and interfaces used, with the identifiers Windows gives them: defined here, as the
// uuid library would bring all the identifiers Windows' headers declare along with them.
constexpr CLSID kClsidShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidUnknown = {0x00000000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidShellLinkA = {0x000214EE, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Sets `link` on a link object; whether every setter took its value (S_OK).
bool SetLink(IShellLinkA& shell_link, const ShellLinkData& link, bool clear_hot_key) {
  bool all = true;
  auto took = [&all](HRESULT hr) { all = all && hr == S_OK; };
  took(shell_link.SetPath(link.path.c_str()));
  took(shell_link.SetWorkingDirectory(link.working_directory.c_str()));
  took(shell_link.SetArguments(link.arguments.c_str()));
  took(shell_link.SetDescription(link.description.c_str()));
  took(shell_link.SetShowCmd(link.show_command));
  if (link.hot_key != 0 || clear_hot_key) took(shell_link.SetHotkey(link.hot_key));
  took(shell_link.SetIconLocation(link.icon_location.c_str(), link.icon_index));
  return all;
}

}  // namespace

// The link object with both interfaces the saves use.
struct Win32ShellLinks::LinkObject {
  ComPtr<IShellLinkA> link;
  ComPtr<IPersistFile> file;
};

Win32ShellLinks::Win32ShellLinks() = default;
Win32ShellLinks::~Win32ShellLinks() = default;

ShellLinkResult Win32ShellLinks::Save(const ShellLinkData& link, const Utf16& file) {
  using Stage = ShellLinkResult::Stage;
  // On the object of an earlier shortcut each setter replaces what that one set, the hot key
  // included. A value a setter refuses would leave the earlier one in place, though: then the
  // shortcut is set again on a new object, where what is refused shows as missing in the saved
  // file, as it would have for the first shortcut.
  if (object_ && !SetLink(*object_->link.get(), link, true)) object_.reset();
  if (!object_) {
    auto created = std::make_unique<LinkObject>();
    ComPtr<IUnknown> object;
    HRESULT hr =
        CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                         kIidUnknown, object.OutVoid());
    if (FAILED(hr)) return {Stage::CreateFailed, static_cast<HResult>(hr)};
    hr = object.As(kIidShellLinkA, created->link);
    if (FAILED(hr)) return {Stage::InterfaceMissing, static_cast<HResult>(hr)};
    hr = object.As(kIidPersistFile, created->file);
    if (FAILED(hr)) return {Stage::InterfaceMissing, static_cast<HResult>(hr)};
    object_ = std::move(created);
    // The setters' results are not looked at here: what they refuse shows in the saved file.
    SetLink(*object_->link.get(), link, false);
  }

  const HRESULT hr = object_->file->Save(W(file), TRUE);
  if (hr != S_OK) {
    // The next save starts from a new object rather than one in an unknown state.
    object_.reset();
    return {Stage::SaveFailed, static_cast<HResult>(hr)};
  }
  return {};
}

std::optional<Ansi> Win32ShellLinks::Target(const Utf16& file) {
  // An object of its own: the one the saves keep is left as it is.
  ComPtr<IUnknown> object;
  if (FAILED(CoCreateInstance(kClsidShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                              kIidUnknown, object.OutVoid())))
    return std::nullopt;
  ComPtr<IShellLinkA> link;
  ComPtr<IPersistFile> persist;
  if (FAILED(object.As(kIidShellLinkA, link)) || FAILED(object.As(kIidPersistFile, persist)))
    return std::nullopt;
  if (persist->Load(W(file), STGM_READ) != S_OK) return std::nullopt;
  char path[MAX_PATH + 1] = {};
  if (link->GetPath(path, MAX_PATH, nullptr, 0) != S_OK || path[0] == '\0')
    return std::nullopt;
  return Ansi(path);
}

}  // namespace vx::os

// Starting programs as the signed-in user through the desktop's shell.
//
// Compiled on its own (not in a unity unit): <shellapi.h> comes before <shldisp.h>, so that the
// ShellExecute macro names IShellDispatch2's method ShellExecuteW here, whatever else was read.
#include <windows.h>
#include <shellapi.h>
#include <exdisp.h>
#include <oleauto.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <string_view>
#include <utility>

#include "os/win32/wide_text.h"
#include "os/win32/win32_os.h"

namespace vx::os {
namespace {

// A COM interface pointer, released when the owner goes.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p_) p_->Release();
  }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** receive() { return &p_; }
  void** receive_void() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

// A VARIANT, cleared when the owner goes.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  explicit Variant(int value) : Variant() {
    V_VT(&v_) = VT_I4;
    V_I4(&v_) = value;
  }
  // A text; an empty one stays VT_EMPTY, which the shell reads as "not given".
  explicit Variant(const Ansi& text) : Variant() {
    if (text.empty()) return;
    const Utf16 wide = AnsiToUtf16(text);
    V_VT(&v_) = VT_BSTR;
    V_BSTR(&v_) = SysAllocString(W(wide));
  }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  ~Variant() { VariantClear(&v_); }
  VARIANT& get() { return v_; }

 private:
  VARIANT v_;
};

// A failure of the call `call`, as the chain reports it.
ShellRequest Failed(HRESULT result, std::string_view call) {
  return {static_cast<HResult>(result), call};
}

// The desktop shell's Application object (the object scripts know as Shell.Application, but the
// one of the Explorer process that shows the desktop, which runs as the signed-in user). On
// failure, the call that failed and its result.
ShellRequest DesktopShellDispatch(Com<IShellDispatch2>& dispatch) {
  Com<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.receive_void());
  if (FAILED(hr)) return Failed(hr, "CoCreateInstance(ShellWindows)");
  Variant location(CSIDL_DESKTOP);
  Variant none;
  long window = 0;
  Com<IDispatch> desktop;
  hr = windows->FindWindowSW(&location.get(), &none.get(), SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                             desktop.receive());
  if (FAILED(hr)) return Failed(hr, "FindWindowSW");
  if (hr == S_FALSE || !desktop.get()) return Failed(kSFalse, "FindWindowSW");  // no desktop window
  Com<IServiceProvider> provider;
  if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, provider.receive_void())))
    return Failed(hr, "QueryInterface(IServiceProvider)");
  Com<IShellBrowser> browser;
  if (FAILED(hr = provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                         browser.receive_void())))
    return Failed(hr, "QueryService(SID_STopLevelBrowser)");
  Com<IShellView> view;
  if (FAILED(hr = browser->QueryActiveShellView(view.receive())))
    return Failed(hr, "QueryActiveShellView");
  Com<IDispatch> background;
  if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.receive_void())))
    return Failed(hr, "GetItemObject(SVGIO_BACKGROUND)");
  Com<IShellFolderViewDual> folder_view;
  if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folder_view.receive_void())))
    return Failed(hr, "QueryInterface(IShellFolderViewDual)");
  Com<IDispatch> application;
  if (FAILED(hr = folder_view->get_Application(application.receive())))
    return Failed(hr, "get_Application");
  if (!application.get()) return Failed(E_POINTER, "get_Application");
  if (FAILED(hr = application->QueryInterface(IID_IShellDispatch2, dispatch.receive_void())))
    return Failed(hr, "QueryInterface(IShellDispatch2)");
  return {};
}

bool IsRelative(const Ansi& file) {
  return file.find("://") == Ansi::npos &&
         !(file.size() >= 2 && (file[1] == ':' || (file[0] == '\\' && file[1] == '\\')));
}

}  // namespace

ShellRequest Win32Launcher::ShellExecuteAsUser(const Ansi& verb, const Ansi& file,
                                               const Ansi& parameters, const Ansi& directory,
                                               int show_command) {
  Com<IShellDispatch2> shell;
  const ShellRequest found = DesktopShellDispatch(shell);
  // Without the desktop's shell the request is not carried out at all: this process's own
  // token is an administrator's.
  if (!found.taken()) return found;
  // The shell's process has a working folder of its own: the file is named in full.
  Ansi path = file;
  if (IsRelative(file) && !directory.empty()) {
    path = directory;
    if (path.back() != '\\') path += '\\';
    path += file;
  }
  const Utf16 wide = AnsiToUtf16(path);
  BSTR name = SysAllocString(W(wide));
  Variant arguments(parameters);
  Variant folder(directory);
  Variant operation(verb);
  Variant show(show_command);
  const HRESULT hr =
      name ? shell->ShellExecuteW(name, arguments.get(), folder.get(), operation.get(), show.get())
           : E_OUTOFMEMORY;
  SysFreeString(name);
  if (FAILED(hr)) return Failed(hr, "IShellDispatch2::ShellExecute");
  return {};
}

}  // namespace vx::os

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

// The desktop shell's Application object (the object scripts know as Shell.Application, but the
// one of the Explorer process that shows the desktop, which runs as the signed-in user).
HRESULT DesktopShellDispatch(Com<IShellDispatch2>& dispatch) {
  Com<IShellWindows> windows;
  HRESULT hr = CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
                                windows.receive_void());
  if (FAILED(hr)) return hr;
  Variant location(CSIDL_DESKTOP);
  Variant none;
  long window = 0;
  Com<IDispatch> desktop;
  hr = windows->FindWindowSW(&location.get(), &none.get(), SWC_DESKTOP, &window, SWFO_NEEDDISPATCH,
                             desktop.receive());
  if (FAILED(hr)) return hr;
  if (hr == S_FALSE || !desktop.get()) return E_FAIL;  // no desktop window
  Com<IServiceProvider> provider;
  if (FAILED(hr = desktop->QueryInterface(IID_IServiceProvider, provider.receive_void())))
    return hr;
  Com<IShellBrowser> browser;
  if (FAILED(hr = provider->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                         browser.receive_void())))
    return hr;
  Com<IShellView> view;
  if (FAILED(hr = browser->QueryActiveShellView(view.receive()))) return hr;
  Com<IDispatch> background;
  if (FAILED(hr = view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.receive_void())))
    return hr;
  Com<IShellFolderViewDual> folder_view;
  if (FAILED(hr = background->QueryInterface(IID_IShellFolderViewDual, folder_view.receive_void())))
    return hr;
  Com<IDispatch> application;
  if (FAILED(hr = folder_view->get_Application(application.receive()))) return hr;
  if (!application.get()) return E_FAIL;
  return application->QueryInterface(IID_IShellDispatch2, dispatch.receive_void());
}

bool IsRelative(const Ansi& file) {
  return file.find("://") == Ansi::npos &&
         !(file.size() >= 2 && (file[1] == ':' || (file[0] == '\\' && file[1] == '\\')));
}

}  // namespace

intptr_t Win32Launcher::ShellExecuteAsUser(const Ansi& verb, const Ansi& file,
                                           const Ansi& parameters, const Ansi& directory,
                                           int show_command) {
  Com<IShellDispatch2> shell;
  if (SUCCEEDED(DesktopShellDispatch(shell))) {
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
    const HRESULT hr = name ? shell->ShellExecuteW(name, arguments.get(), folder.get(),
                                                   operation.get(), show.get())
                            : E_OUTOFMEMORY;
    SysFreeString(name);
    // Refused by the shell, it is not done with this process's rights instead.
    return SUCCEEDED(hr) ? 42 : 5;  // as ShellExecute's "above 32" and SE_ERR_ACCESSDENIED
  }
  return ShellExecute(verb, file, parameters, directory, show_command);
}

}  // namespace vx::os

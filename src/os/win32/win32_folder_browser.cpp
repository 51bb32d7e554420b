/*
 * Wraps the shell's folder dialog and its item id lists behind the FolderBrowser interface. Lists
 * made by the shell go straight into ItemIdList, and an ItemId is just the list's address cast to
 * another type; FreeItemIdList gives a list back to the shell's allocator. Browse blocks until the
 * dialog has closed and lends BrowseProc a context on its own stack, through which notifications
 * reach the caller's function and an exception finds its way back.
 */
#include "os/win32/win32_folder_browser.h"

#include <windows.h>
#include <shlobj.h>

#include <exception>

#include "os/win32/wide_text.h"

namespace vx::os {
namespace {

// Releases a COM interface when it goes.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  // Does not release what is already held, so one object serves one creating call; a second would
  // lose the first reference.
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Takes over the reference SHGetMalloc added, without adding its own. The pointer must not be
// null, as the destructor uses it unchecked; a copy would release the same reference twice.
class Win32Allocator : public ShellAllocator {
 public:
  explicit Win32Allocator(IMalloc* malloc) : malloc_(malloc) {}
  ~Win32Allocator() override { malloc_->Release(); }
  Win32Allocator(const Win32Allocator&) = delete;
  Win32Allocator& operator=(const Win32Allocator&) = delete;

 private:
  IMalloc* malloc_;
};

LPCITEMIDLIST AsList(ItemId item) {
  return reinterpret_cast<LPCITEMIDLIST>(item);
}
ItemId AsItem(LPCITEMIDLIST list) {
  return reinterpret_cast<ItemId>(list);
}

// What the dialog's callback needs, passed through BROWSEINFOW::lParam.
struct CallbackContext {
  const BrowseCallback* callback;
  std::exception_ptr failure;
};

// The dialog's callback. No exception leaves it: the first one is kept for Browse to rethrow,
// the dialog is asked to close as if cancelled, and later notifications go unanswered.
int CALLBACK BrowseProc(HWND dialog, UINT message, LPARAM param, LPARAM data) noexcept {
  auto* context = reinterpret_cast<CallbackContext*>(data);
  if (!context || context->failure || !*context->callback) return 0;
  try {
    BrowseEvent event;
    event.dialog = reinterpret_cast<WindowHandle>(dialog);
    event.message = message;
    switch (message) {
      case BFFM_SELCHANGED:
        // The list belongs to the dialog and is only lent for this call, so the callback must not
        // free it.
        event.item = static_cast<ItemId>(param);
        break;
      case BFFM_VALIDATEFAILEDW:
        event.message = kBffmValidateFailed;
        event.typed_text = FromWide(reinterpret_cast<const wchar_t*>(param));
        break;
      case BFFM_VALIDATEFAILEDA:
        if (param) event.typed_text = AnsiToUtf16(reinterpret_cast<const char*>(param));
        break;
      default:
        break;
    }
    // The dialog heeds this value after a failed validation: zero lets it close, nonzero keeps it
    // open.
    return (*context->callback)(event);
  } catch (...) {
    context->failure = std::current_exception();
    // Posted, not sent: this callback returns first, and the dialog's message loop handles the
    // Cancel click afterwards.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return 0;
  }
}

}  // namespace

std::unique_ptr<ShellAllocator> Win32FolderBrowser::GetMalloc(ErrorCode& last_error) {
  IMalloc* malloc = nullptr;
  if (FAILED(SHGetMalloc(&malloc)) || !malloc) {
    last_error = GetLastError();
    return nullptr;
  }
  last_error = kErrorSuccess;
  return std::make_unique<Win32Allocator>(malloc);
}

ShellResult Win32FolderBrowser::SpecialFolderLocation(WindowHandle owner, int csidl,
                                                      ItemIdList& list) {
  LPITEMIDLIST found = nullptr;
  HRESULT hr = SHGetSpecialFolderLocation(reinterpret_cast<HWND>(owner), csidl, &found);
  if (FAILED(hr)) return hr;
  // A success without a list becomes a failure, so S_OK means that `list` was set.
  if (!found) return E_FAIL;
  list = ItemIdList(*this, AsItem(found));
  return S_OK;
}

ShellResult Win32FolderBrowser::PathToItemIdList(const Ansi& path, ItemIdList& list) {
  ComRef<IMalloc> malloc;
  HRESULT hr = SHGetMalloc(malloc.out());
  if (FAILED(hr)) return hr;
  ComRef<IShellFolder> desktop;
  hr = SHGetDesktopFolder(desktop.out());
  if (FAILED(hr)) return hr;

  wchar_t wide[MAX_PATH] = {};
  // The buffer holds no more than MAX_PATH - 1 characters; the rest of `wide` stays 0.
  AnsiToUtf16(path).copy(reinterpret_cast<char16_t*>(wide), MAX_PATH - 1);
  LPITEMIDLIST parsed = nullptr;
  hr = desktop->ParseDisplayName(nullptr, nullptr, wide, nullptr, &parsed, nullptr);
  if (FAILED(hr)) {
    if (parsed) malloc->Free(parsed);
    return hr;
  }
  if (!parsed) return E_FAIL;
  list = ItemIdList(*this, AsItem(parsed));
  return hr;
}

BrowseResult Win32FolderBrowser::Browse(const BrowseRequest& request) {
  std::wstring title(request.title.begin(), request.title.end());
  wchar_t display_name[MAX_PATH] = {};
  CallbackContext context{&request.callback, nullptr};

  BROWSEINFOW info{};
  info.hwndOwner = reinterpret_cast<HWND>(request.owner);
  info.pidlRoot = AsList(request.root);
  info.pszDisplayName = display_name;
  info.lpszTitle = title.c_str();
  info.ulFlags = request.flags;
  info.lpfn = BrowseProc;
  info.lParam = reinterpret_cast<LPARAM>(&context);
  info.iImage = -1;

  BrowseResult result;
  // Wrapped before the failure check, so that a list returned in spite of a failed callback is
  // still released. A cancelled dialog gives null.
  result.item = ItemIdList(*this, AsItem(SHBrowseForFolderW(&info)));
  if (context.failure) {
    result = BrowseResult();
    std::rethrow_exception(context.failure);
  }
  if (result.item) {
    // FromWide reads up to a terminator, so one is forced at the end of the array.
    display_name[MAX_PATH - 1] = L'\0';
    result.display_name = FromWide(display_name);
    result.image_index = info.iImage;
  }
  return result;
}

bool Win32FolderBrowser::PathFromItemIdList(ItemId item, Ansi& path) {
  char buffer[MAX_PATH] = {};
  // Virtual folders have no file system path: they give false and leave `path` as it was.
  if (!item || !SHGetPathFromIDListA(AsList(item), buffer) || buffer[0] == '\0') return false;
  path = buffer;
  return true;
}

void Win32FolderBrowser::FreeItemIdList(ItemId item) noexcept {
  if (!item) return;
  IMalloc* malloc = nullptr;
  if (SUCCEEDED(SHGetMalloc(&malloc)) && malloc) {
    malloc->Free(reinterpret_cast<void*>(item));
    malloc->Release();
  } else {
    CoTaskMemFree(reinterpret_cast<void*>(item));  // the shell's allocator is the task allocator
  }
}

int Win32FolderBrowser::ShowMessageBox(const Utf16& text, const Utf16& caption, uint32_t style) {
  // With no owner, the box disables none of the program's windows unless `style` includes
  // MB_TASKMODAL. The result is 0 if it cannot be shown.
  return MessageBoxW(nullptr, W(text), W(caption), style);
}

}  // namespace vx::os

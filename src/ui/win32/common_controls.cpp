#include "ui/win32/common_controls.h"

#include "os/win32/system_library.h"

namespace vx::ui::win32::common_controls {
namespace {

struct Functions {
  decltype(&::InitCommonControlsEx) init = nullptr;
  decltype(&::ImageList_Create) image_list_create = nullptr;
  decltype(&::ImageList_Add) image_list_add = nullptr;
  decltype(&::ImageList_Destroy) image_list_destroy = nullptr;
  bool ok = false;
};

Functions LoadFunctions() {
  Functions f;
  // By name from the system: the manifest's dependency makes the loader take version 6 from the
  // side-by-side store. Windows 7 without KB2533623 rejects the search flag; there the name
  // alone is searched, after the manifest's redirection.
  HMODULE module = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module && GetLastError() == ERROR_INVALID_PARAMETER) module = LoadLibraryW(L"comctl32.dll");
  if (!module) return f;
  os::BindExport(module, "InitCommonControlsEx", f.init);
  os::BindExport(module, "ImageList_Create", f.image_list_create);
  os::BindExport(module, "ImageList_Add", f.image_list_add);
  os::BindExport(module, "ImageList_Destroy", f.image_list_destroy);
  f.ok = f.init && f.image_list_create && f.image_list_add && f.image_list_destroy;
  if (f.ok) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                              ICC_PROGRESS_CLASS | ICC_WIN95_CLASSES};
    f.init(&icc);
  }
  return f;
}

// Loaded on the first call, kept until the process ends.
const Functions& Get() {
  static const Functions functions = LoadFunctions();
  return functions;
}

}  // namespace

bool Load() {
  return Get().ok;
}

HIMAGELIST ImageListCreate(int width, int height, UINT flags, int initial, int grow) {
  const Functions& f = Get();
  return f.ok ? f.image_list_create(width, height, flags, initial, grow) : nullptr;
}

int ImageListAdd(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  const Functions& f = Get();
  return f.ok ? f.image_list_add(list, image, mask) : -1;
}

BOOL ImageListDestroy(HIMAGELIST list) {
  const Functions& f = Get();
  return f.ok ? f.image_list_destroy(list) : FALSE;
}

}  // namespace vx::ui::win32::common_controls

/*
 * Keeps the number of a name's global atom directly in a window property, so removing the property
 * hands back the atom to free.
 */
#include "ui/win32/component_name.h"

#include "os/win32/wide_text.h"

namespace vx::ui::win32 {
namespace {

constexpr wchar_t kNameProp[] = L"VexoraComponent";

}  // namespace

void NameWindow(HWND hwnd, std::string_view name) {
  ATOM atom = GlobalAddAtomW(os::W(AsciiToUtf16(name)));
  if (atom) SetPropW(hwnd, kNameProp, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(atom)));
}

void UnnameWindow(HWND hwnd) {
  auto atom = static_cast<ATOM>(reinterpret_cast<UINT_PTR>(RemovePropW(hwnd, kNameProp)));
  // Zero when the property was absent, as on a second call.
  if (atom) GlobalDeleteAtom(atom);
}

}  // namespace vx::ui::win32

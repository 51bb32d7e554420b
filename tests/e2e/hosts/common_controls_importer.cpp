// A program that imports the common controls at load time, registers their classes and ends
// at once with exit code 0. Under Wine the common controls' start-up loads uxtheme.dll by name;
// the DLL planting test runs a copy of it as its control: a planted uxtheme.dll beside it must
// be loaded, or the loader did not prefer the planted DLLs at all.
#include <windows.h>
#include <commctrl.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
  return InitCommonControlsEx(&icc) ? 0 : 1;
}

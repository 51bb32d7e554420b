// The least a window like the wizard's costs: one common-controls window of the wizard's client
// size (399 x 419) with a tab control of three tabs, a dozen check boxes and edits, a combo box
// with eighteen items and two buttons, in the wizard's font, shown at once. It carries the
// component name "Main" as the wizard's window does, so that the benchmark finds both alike,
// and ends when it is closed.
#include <windows.h>
#include <commctrl.h>

namespace {

constexpr wchar_t kClass[] = L"VexoraBenchMinimalWindow";
// Must exist before the window is created, because WM_CREATE builds the controls and each is sent
// this handle. A control does not own the font it is given, so WinMain deletes it.
HFONT font = nullptr;

HWND Child(HWND parent, const wchar_t* window_class, const wchar_t* text, DWORD style, int x, int y,
           int width, int height) {
  HWND child = CreateWindowExW(0, window_class, text, WS_CHILD | WS_VISIBLE | style, x, y, width,
                               height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return child;
}

void CreateControls(HWND window) {
  Child(window, WC_STATICW, L"Vexora Suite - Setup", SS_CENTER, 4, 4, 391, 31);
  // The controls made after this one are children of the window, not of the tab control, so
  // picking another tab hides none of them.
  HWND tabs = Child(window, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS, 4, 37, 391, 346);
  const wchar_t* const captions[] = {L"Step 1: Information", L"Step 2: Components",
                                     L"Step 3: Security"};
  for (int i = 0; i < 3; ++i) {
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(captions[i]);
    SendMessageW(tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  Child(window, WC_STATICW, L"This wizard will help you install Vexora Suite.", 0, 58, 68, 325, 32);
  Child(window, WC_EDITW,
        L"Vexora is a suite consisting of two programs, where one acts as a FTP-server and the "
        L"other as administration where the server is configured.",
        ES_MULTILINE | ES_READONLY | WS_BORDER | WS_VSCROLL, 16, 110, 367, 60);
  // Rows are 19 apart and 17 high: the first starts at 176, the eighth at 176 + 7 * 19 = 309 and
  // ends at 326, just above the edits at 330.
  for (int i = 0; i < 8; ++i)
    Child(window, WC_BUTTONW, L"Create shortcut on Desktop", BS_AUTOCHECKBOX | WS_TABSTOP, 22,
          176 + i * 19, 350, 17);
  for (int i = 0; i < 3; ++i)
    Child(window, WC_EDITW, L"C:\\Program Files\\Vexora", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP,
          40, 330 + (i % 2) * 24, 150 + (i / 2) * 150, 21);
  // The height of 250 includes the dropped list; the closed field takes its height from the font.
  HWND languages = Child(window, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 4,
                         390, 185, 250);
  for (int i = 0; i < 18; ++i)
    SendMessageW(languages, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"English (United States)"));
  SendMessageW(languages, CB_SETCURSEL, 0, 0);
  Child(window, WC_BUTTONW, L"  &Back", WS_TABSTOP | WS_DISABLED, 216, 388, 87, 25);
  Child(window, WC_BUTTONW, L"&Next  ", BS_DEFPUSHBUTTON | WS_TABSTOP, 308, 388, 87, 25);
}

// WM_CLOSE goes to DefWindowProcW, which destroys the window; WM_DESTROY then posts the quit
// message that ends the loop in WinMain.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      CreateControls(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
  InitCommonControlsEx(&icc);
  // A negative height asks for characters 11 units high, without the internal leading a positive
  // one would include.
  font =
      CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  window_class.lpszClassName = kClass;
  RegisterClassExW(&window_class);

  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT frame{0, 0, 399, 419};
  // Grows the client rectangle to the outer one, moving left and top below zero, hence the
  // subtractions below. With a frame 3 wide, left is -3 and right 402, so the window is 405 wide.
  AdjustWindowRect(&frame, kStyle, FALSE);
  HWND window = CreateWindowExW(0, kClass, L"Vexora Suite - Setup", kStyle | WS_CLIPCHILDREN,
                                CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
                                frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (!window) return 1;
  // The property holds a global atom, not a pointer; the runner's IsMain turns it back into the
  // name. It is set before the window is shown, so the window can be recognised as soon as it is
  // visible.
  SetPropW(window, L"VexoraComponent",
           reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(GlobalAddAtomW(L"Main"))));
  // The runner counts only a visible window, so a request to start hidden is overridden.
  ShowWindow(window, show == SW_HIDE ? SW_SHOWNORMAL : show);
  UpdateWindow(window);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // Handles Tab and the other dialog keys. A message it takes is already processed and must not
    // be dispatched again.
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  DeleteObject(font);
  return 0;
}

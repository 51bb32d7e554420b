/*
 * Lays out and runs a modal message box built from plain windows instead of a dialog template.
 * RunMessageDialog measures the texts first, derives the window size from them, creates the window
 * and its children, then loops until DialogState holds a nonzero result. The window procedure
 * shares that state through GWLP_USERDATA and only records the answer; destroying the window is
 * left to RunMessageDialog, after the loop ends.
 */
#include "ui/win32/message_dialog_win.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/error.h"
#include "ui/win32/common_controls.h"
#include "ui/win32/component_name.h"

namespace vx::ui::win32 {
namespace {

const wchar_t kClassName[] = L"VexoraMessageDialog";
// Starts well above IDOK (1) and IDCANCEL (2), so WM_COMMAND can tell a real button from the
// keyboard's commands. Button i has the id 1000 + i.
constexpr int kFirstButtonId = 1000;

// Owns one font handle.
struct FontHandle {
  HFONT font = nullptr;
  ~FontHandle() {
    if (font) DeleteObject(font);
  }
};

// Lives on RunMessageDialog's stack, which is sound because the window is destroyed before that
// function returns. The window procedure reads the plan and writes the result.
struct DialogState {
  const MessageDialogPlan* plan = nullptr;
  int result = 0;  // 0 while the dialog runs
};

// Returning TRUE keeps EnumChildWindows going to the next child.
BOOL CALLBACK UnnameChild(HWND child, LPARAM) {
  UnnameWindow(child);
  return TRUE;
}

// Records the answer of the button at this index in the plan. A negative index, as when the plan
// has no cancel or default button, does nothing, so Escape or Enter then leaves the dialog open.
void Press(HWND dialog, DialogState& state, int index) {
  if (index < 0 || index >= static_cast<int>(state.plan->buttons.size())) return;
  const DialogButton& button = state.plan->buttons[static_cast<size_t>(index)];
  if (button.result == mrNone) return;  // Help: the program has no help file; stays open
  state.result = button.result;
  // The press may arrive as a sent message, which GetMessage handles without returning: a posted
  // one wakes the modal loop so that it sees the result.
  PostMessageW(dialog, WM_NULL, 0, 0);
}

LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null until WM_NCCREATE has stored it; messages can arrive before that, so the cases below test
  // it.
  auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      // Goes on to DefWindowProcW, which must see WM_NCCREATE for the creation to continue and the
      // caption to be set.
      break;
    }
    // Dialog keyboard handling asks this to learn which button Enter presses. Without DC_HASDEFID
    // in the high word the answer means there is none.
    case DM_GETDEFID:
      if (state && state->plan->default_button >= 0)
        return MAKELRESULT(kFirstButtonId + state->plan->default_button, DC_HASDEFID);
      return 0;
    case WM_COMMAND:
      if (!state) break;
      if (LOWORD(wp) >= kFirstButtonId) {
        // Id 1002 gives index 2, the third button of the plan.
        Press(hwnd, *state, LOWORD(wp) - kFirstButtonId);
      } else if (LOWORD(wp) == IDCANCEL) {  // Escape
        Press(hwnd, *state, state->plan->cancel_button);
      } else if (LOWORD(wp) == IDOK) {  // Enter with no default button
        Press(hwnd, *state, state->plan->default_button);
      }
      return 0;
    case WM_CLOSE:
      // The close box cancels even when the plan has no cancel button. DefWindowProcW is not
      // called, as it would destroy the window while RunMessageDialog still uses it.
      if (state) state->result = mrCancel;
      PostMessageW(hwnd, WM_NULL, 0, 0);
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
      // A system colour brush belongs to the system and must not be deleted. It matches the
      // window's background, so the texts and the icon show no box around them.
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void RegisterDialogClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  // The class stays registered after the first dialog, so later calls stop here.
  if (GetClassInfoExW(instance, kClassName, &wc)) return;
  wc.lpfnWndProc = DialogProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
}

LPCWSTR IconResource(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::Warning:
      return reinterpret_cast<LPCWSTR>(IDI_EXCLAMATION);
    case DialogIcon::Error:
      return reinterpret_cast<LPCWSTR>(IDI_HAND);
    case DialogIcon::Information:
      return reinterpret_cast<LPCWSTR>(IDI_ASTERISK);
    case DialogIcon::Question:
      return reinterpret_cast<LPCWSTR>(IDI_QUESTION);
    case DialogIcon::None:
      break;
  }
  return nullptr;
}

// DT_CALCRECT draws nothing and only fits the rectangle to the text. With DT_WORDBREAK the width
// is where lines wrap; with DT_SINGLELINE the rectangle grows to the text, so a width of 0 will
// do.
SIZE MeasureText(HDC dc, const Utf16& text, UINT flags, int width) {
  RECT r{0, 0, width, 0};
  DrawTextW(dc, W(text), -1, &r, flags | DT_CALCRECT);
  return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

int RunMessageDialog(Backend& backend, const MessageDialogPlan& plan, int x, int y) {
  // Its buttons and texts are the common controls' (a dialog before any form needs them).
  common_controls::Load();
  const HINSTANCE instance = backend.instance();
  RegisterDialogClass(instance);
  DialogState state;
  state.plan = &plan;

  // Placed over the active window.
  HWND active_window = GetActiveWindow();
  // Stays empty when the thread has no active window or its rectangle cannot be read;
  // PlaceMessageDialog then gets only the screen size.
  std::optional<WindowBounds> active;
  if (RECT r; active_window && GetWindowRect(active_window, &r))
    active = WindowBounds{r.left, r.top, r.right - r.left, r.bottom - r.top};
  ModalShowing modal(backend, nullptr);

  NONCLIENTMETRICSW ncm{};
  ncm.cbSize = sizeof(ncm);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0);
  // The controls use this font without owning it, so it has to outlive them: it is freed on
  // return, after DestroyWindow.
  FontHandle font{CreateFontIndirectW(&ncm.lfMessageFont)};

  // Metrics in dialog units of the message font.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old_font = SelectObject(dc, font.font);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SIZE avg;
  GetTextExtentPoint32W(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &avg);
  // The average letter width, rounded. If the 52 letters measure 312 pixels, 312 / 26 = 12 and (12
  // + 1) / 2 = 6, so mx(8) is 8 * 6 / 4 = 12 pixels.
  const int du_x = (avg.cx / 26 + 1) / 2;  // horizontal dialog unit * 4
  const int du_y = tm.tmHeight;            // vertical dialog unit * 8
  auto mx = [&](int dlu) { return MulDiv(dlu, du_x, 4); };
  auto my = [&](int dlu) { return MulDiv(dlu, du_y, 8); };

  const int screen_w = GetSystemMetrics(SM_CXSCREEN);
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  const int icon_size = plan.icon == DialogIcon::None ? 0 : 32;
  const int margin = mx(8);
  const UINT text_flags = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
  SIZE text = MeasureText(dc, plan.message, text_flags, screen_w / 2);
  // A one-line message still takes the icon's height, which keeps the buttons below both.
  text.cy = std::max<LONG>(text.cy, icon_size);

  // All buttons share one width: that of the widest caption plus padding, but at least 50 units.
  int button_w = mx(50);
  for (const DialogButton& b : plan.buttons) {
    SIZE s = MeasureText(dc, b.caption, DT_SINGLELINE, 0);
    button_w = std::max<int>(button_w, s.cx + mx(8));
  }
  // The font must be out of the DC before it can be deleted.
  SelectObject(dc, old_font);
  ReleaseDC(nullptr, dc);

  const int button_h = my(14);
  const int gap = mx(4);
  const int count = static_cast<int>(plan.buttons.size());
  // Three buttons of 75 pixels with gaps of 6 take 225 + 12 = 237. The max keeps the gaps at 0
  // when there are no buttons.
  const int row_w = count * button_w + std::max(0, count - 1) * gap;
  const int text_left = margin + (icon_size ? icon_size + margin : 0);
  const int client_w = std::max<int>(text_left + text.cx + margin, row_w + 2 * margin);
  const int buttons_top = margin + text.cy + my(8);
  const int client_h = buttons_top + button_h + margin;

  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  // AdjustWindowRectEx moves the left and top edges below zero, so the outer size is the
  // difference of the edges, not right and bottom.
  RECT frame{0, 0, client_w, client_h};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  const Point at = PlaceMessageDialog(x, y, width, height, active, screen_w, screen_h);

  const Utf16& caption = plan.caption ? *plan.caption : backend.title();
  HWND hwnd = CreateWindowExW(ex_style, kClassName, W(caption), style, at.x, at.y, width, height,
                              modal.owner(), nullptr, instance, &state);
  if (!hwnd) throw Error(u"Cannot create the message dialog");
  NameWindow(hwnd, "MessageDialog");

  auto child = [&](const wchar_t* cls, const wchar_t* txt, DWORD child_style, int l, int t, int w,
                   int h, int id, std::string_view name) {
    HWND c = CreateWindowExW(0, cls, txt, WS_CHILD | WS_VISIBLE | child_style, l, t, w, h, hwnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    // A new control starts with the system font, while the sizes above were measured with this
    // one.
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font.font), FALSE);
    NameWindow(c, name);
    return c;
  };
  if (icon_size) {
    HWND icon = child(L"STATIC", L"", SS_ICON, margin, margin, icon_size, icon_size, -1, "Image");
    SendMessageW(icon, STM_SETICON,
                 reinterpret_cast<WPARAM>(LoadIconW(nullptr, IconResource(plan.icon))), 0);
  }
  // These styles make the control wrap like an edit box and show ampersands as they are, in line
  // with the flags the text was measured with.
  child(L"STATIC", W(plan.message), SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL, text_left, margin,
        text.cx, text.cy, -1, "Message");
  HWND default_button = nullptr;
  int left = (client_w - row_w) / 2;
  for (int i = 0; i < count; ++i) {
    const DialogButton& b = plan.buttons[static_cast<size_t>(i)];
    DWORD s = WS_TABSTOP | (i == plan.default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    HWND c = child(L"BUTTON", W(b.caption), s, left, buttons_top, button_w, button_h,
                   kFirstButtonId + i, b.name);
    if (i == plan.default_button) default_button = c;
    left += button_w + gap;
  }

  modal.Begin();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetFocus(default_button ? default_button : hwnd);
  // A loop that reports false ended without an answer, which counts as cancel.
  if (!modal.Loop([&] { return state.result != 0; }, hwnd)) state.result = mrCancel;
  modal.End();

  // The names are taken off while the window handles are still valid.
  EnumChildWindows(hwnd, UnnameChild, 0);
  UnnameWindow(hwnd);
  DestroyWindow(hwnd);
  return state.result;
}

}  // namespace vx::ui::win32

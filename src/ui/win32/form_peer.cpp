#include "ui/win32/form_peer.h"

#include <commctrl.h>

#include <algorithm>

#include "base/error.h"
#include "base/trace.h"
#include "ui/win32/peers.h"

namespace vx::ui::win32 {
namespace {

// Pixels at 96 DPI.
constexpr int kHintWidth = 360;

UINT WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get_dpi = reinterpret_cast<GetDpiForWindowFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (get_dpi && hwnd) {
    UINT dpi = get_dpi(hwnd);
    if (dpi) return dpi;
  }
  HDC dc = GetDC(nullptr);
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

void AdjustRectForDpi(RECT* rect, DWORD style, DWORD ex_style, UINT dpi) {
  using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = reinterpret_cast<AdjustFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
  if (adjust && adjust(rect, style, FALSE, ex_style, dpi)) return;
  AdjustWindowRectEx(rect, style, FALSE, ex_style);
}

}  // namespace

FormPeer::FormPeer(Backend& backend, Form& form)
    : ControlPeer(backend, nullptr, form), model_(form) {
  form_ = this;
}

FormPeer::~FormPeer() {
  // The form is being destroyed (or the backend ends): its controls' peers are gone already.
  live_ = false;
  if (hwnd_) DestroyWindow(hwnd_);
  if (measure_dc_) {
    if (measure_dc_font_) SelectObject(measure_dc_, measure_dc_font_);
    DeleteDC(measure_dc_);
  }
  backend_.FormGone(this);
}

void FormPeer::Remove(ControlPeer* p, bool deferred_only) {
  deferred_.erase(
      std::remove_if(deferred_.begin(), deferred_.end(),
                     [p](ContainerPeer* c) { return static_cast<ControlPeer*>(c) == p; }),
      deferred_.end());
  if (!deferred_only) peers_.erase(std::remove(peers_.begin(), peers_.end(), p), peers_.end());
}

void FormPeer::CreateDeferred() {
  if (tooltip_pending_ && live()) {
    tooltip_pending_ = false;
    CreateTooltip();
  }
  // Each container leaves the list as it makes its controls, which may defer hidden ones of
  // their own.
  while (!deferred_.empty() && live()) deferred_.front()->EnsureChildren();
  trace::Point("deferred windows created");
}

void FormPeer::CreateTooltip() {
  tooltip_ =
      CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                      WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, backend_.instance(), nullptr);
  if (tooltip_) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(kHintWidth));
  for (ControlPeer* p : std::vector<ControlPeer*>(peers_)) UpdateTool(*p);
}

void FormPeer::Teardown() {
  if (!live_) return;
  live_ = false;
  if (hwnd_) DestroyWindow(hwnd_);
}

HFONT FormPeer::FontFor(const Font& font) {
  Font resolved = font;
  const Font& base = model_.font();
  if (resolved.name.empty()) resolved.name = base.name.empty() ? Utf16(u"Tahoma") : base.name;
  if (resolved.height == 0) resolved.height = base.height ? base.height : 11;
  return backend_.FontFor(resolved, dpi_);
}

template <typename F>
void FormPeer::WithMeasureDc(HFONT hfont, F&& use) {
  // The screen's measure, on a memory DC of the screen's kind that is kept: the layout measures
  // a hundred texts at a time.
  if (!measure_dc_) measure_dc_ = CreateCompatibleDC(nullptr);
  if (measure_dc_) {
    if (hfont != measure_font_) {
      HGDIOBJ old = SelectObject(measure_dc_, hfont);
      if (!measure_dc_font_) measure_dc_font_ = old;
      measure_font_ = hfont;
    }
    use(measure_dc_);
    return;
  }
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hfont);
  use(dc);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

int FormPeer::CharacterHeight(const Font& font) {
  TEXTMETRICW metrics{};
  WithMeasureDc(FontFor(font), [&](HDC dc) { GetTextMetricsW(dc, &metrics); });
  return metrics.tmHeight;
}

int FormPeer::Measure(const Font& font, const Utf16& text) {
  HFONT hfont = FontFor(font);
  // A text new for this font gets its entry now, and its width once measured.
  auto [known, added] = measured_.insert({{hfont, text}, 0});
  if (!added) return known->second;
  SIZE size{0, 0};
  WithMeasureDc(hfont, [&](HDC dc) {
    GetTextExtentPoint32W(dc, W(text), static_cast<int>(text.size()), &size);
  });
  // Back to pixels at 96 DPI, rounded up so that the scaled width holds the text.
  known->second = static_cast<int>((static_cast<long long>(size.cx) * 96 + dpi_ - 1) / dpi_);
  return known->second;
}

SIZE FormPeer::WindowSizeForClient() const {
  RECT r{0, 0, Scale(model_.client_width()), Scale(model_.client_height())};
  AdjustRectForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE)),
                   static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)),
                   static_cast<UINT>(dpi_));
  return {r.right - r.left, r.bottom - r.top};
}

void FormPeer::Create(HWND owner) {
  DWORD style = model_.sizeable() ? WS_OVERLAPPEDWINDOW
                                  : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  style |= WS_CLIPCHILDREN;
  HWND hwnd =
      CreateWindowExW(WS_EX_CONTROLPARENT, kFormClass, W(model_.caption()), style, CW_USEDEFAULT,
                      CW_USEDEFAULT, 200, 200, owner, nullptr, backend_.instance(), this);
  if (!hwnd) throw Error(u"Cannot create the window of " + AsciiToUtf16(model_.name()));
  AttachWindow(hwnd, false);
  dpi_ = static_cast<int>(WindowDpi(hwnd));
  // Centred in the work area of the screen.
  for (int pass = 0; pass < 2; ++pass) {
    SIZE size = WindowSizeForClient();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    SetWindowPos(hwnd, nullptr, work.left + (work.right - work.left - size.cx) / 2,
                 work.top + (work.bottom - work.top - size.cy) / 2, size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Moving may have brought the window onto a screen of another DPI.
    int dpi = static_cast<int>(WindowDpi(hwnd));
    if (dpi == dpi_) break;
    dpi_ = dpi;
  }
  // The hints' tool tip when the program is first idle: no hint shows before the mouse has
  // rested on a control, and the first page shows sooner without it.
  tooltip_pending_ = model_.show_hints();
  model_.SetTextMeasurer(
      [this](const Font& font, const Utf16& text) { return Measure(font, text); });
}

void FormPeer::FinishCreation() {
  // Auto-sized labels were sized by estimate until now.
  for (Control* c : model_.components())
    if (c->kind() == Kind::Label || c->kind() == Kind::Banner) static_cast<Label*>(c)->AdjustSize();
  ChildrenCreated(0);
}

void FormPeer::ChildrenCreated(size_t first) {
  // Showing a page makes its controls' windows: the walk goes over the peers there were.
  const std::vector<ControlPeer*> made(peers_.begin() + static_cast<std::ptrdiff_t>(first),
                                       peers_.end());
  for (ControlPeer* p : made)
    if (auto* pages = AsPageControlPeer(p)) pages->RebuildTabs();
  for (ControlPeer* p : made) UpdateTool(*p);
  RefreshButtonLook();
}

void FormPeer::SetOwner(HWND owner) {
  if (hwnd_) SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void FormPeer::Show() {
  if (!hwnd_) return;
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
}

void FormPeer::Hide() {
  if (hwnd_) ShowWindow(hwnd_, SW_HIDE);
}

void FormPeer::Update(Prop what) {
  if (!live()) return;
  switch (what) {
    case Prop::Caption:
      SetWindowTextW(hwnd_, W(model_.caption()));
      break;
    case Prop::Enabled:
      ApplyEnabled();
      break;
    case Prop::Visible:
      ShowWindow(hwnd_, model_.visible() ? SW_SHOW : SW_HIDE);
      break;
    case Prop::Color:
      InvalidateRect(hwnd_, nullptr, TRUE);
      break;
    case Prop::Updating:
      if (model_.updating())
        HoldPainting();
      else
        ReleasePainting();
      break;
    default:
      break;  // the form's size and place are the backend's; its hint is not shown
  }
}

void FormPeer::HoldPainting() {
  // WM_SETREDRAW: the window and everything in it paints nothing until it is allowed again; a
  // control that paints at once when its text changes sees itself hidden meanwhile. Only a
  // shown form is held: allowing paint again shows the window.
  if (painting_held_ || !IsWindowVisible(hwnd_)) return;
  SendMessageW(hwnd_, WM_SETREDRAW, FALSE, 0);
  painting_held_ = true;
}

void FormPeer::ReleasePainting() {
  if (!painting_held_) return;
  painting_held_ = false;
  // The places and sizes the batch changed, parents before their children; a hidden page's
  // controls take theirs when the page shows.
  for (ControlPeer* p : std::vector<ControlPeer*>(peers_))
    if (p->bounds_pending() && !p->OnHiddenPage()) p->ApplyPendingBounds();
  SendMessageW(hwnd_, WM_SETREDRAW, TRUE, 0);
  if (!model_.visible() || !model_.showing()) {
    ShowWindow(hwnd_, SW_HIDE);  // hidden meanwhile
    return;
  }
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void FormPeer::ApplyPendingChanges(const TabSheetPeer& page) {
  for (ControlPeer* p : std::vector<ControlPeer*>(peers_)) {
    if (p->Page() != &page) continue;
    p->ApplyPendingBounds();
    p->ApplyPendingCaption();
  }
}

void FormPeer::UpdateTool(ControlPeer& peer) {
  if (!tooltip_ || !peer.hwnd()) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // No TTF_SUBCLASS: the controls' own window procedure relays their mouse messages
  // (RelayToHints), cheaper than the common controls' subclassing.
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = GetParent(peer.hwnd());
  tool.uId = reinterpret_cast<UINT_PTR>(peer.hwnd());
  SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  const Utf16& hint = peer.control().hint();
  if (hint.empty()) return;
  tool.lpszText = const_cast<wchar_t*>(W(hint));
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void FormPeer::RelayToHints(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!tooltip_) return;
  const DWORD at = GetMessagePos();
  MSG relayed{hwnd,
              msg,
              wparam,
              lparam,
              static_cast<DWORD>(GetMessageTime()),
              {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))}};
  SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}

void FormPeer::OnDpiChanged(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  measured_.clear();  // widths are kept in pixels at 96 DPI, as measured at the old DPI
  const std::vector<ControlPeer*> peers = peers_;
  for (ControlPeer* p : peers) p->ApplyLayout();
  for (ControlPeer* p : peers)
    if (auto* pages = AsPageControlPeer(p)) pages->RebuildTabs();
  if (tooltip_) SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, Scale(kHintWidth));
  SIZE size = WindowSizeForClient();
  SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, size.cx, size.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool FormPeer::OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) {
  if (DispatchToChild(msg, wparam, lparam, result)) return true;
  switch (msg) {
    case WM_COMMAND:
      if (lparam == 0 && HIWORD(wparam) == BN_CLICKED) {
        // Enter on the default button when the dialog manager names it by its ID alone.
        for (ControlPeer* p : peers_) {
          if (auto* button = AsButtonPeer(p); button && p->id() == LOWORD(wparam)) {
            button->OnCommand(BN_CLICKED);
            break;
          }
        }
      }
      // Anything else is dropped, above all the dialog manager's IDCANCEL for Escape: the
      // forms have no Cancel button, and Escape must not close a form or lose what was typed.
      result = 0;
      return true;
    case WM_CLOSE:
      // The loop that shows the form ends it (Run ends the program, ShowModal returns).
      close_requested_ = true;
      PostMessageW(hwnd_, WM_NULL, 0, 0);
      result = 0;
      return true;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) saved_focus_ = focus;
        return false;
      }
      if (HIWORD(wparam)) return false;  // minimised
      RestoreFocus();
      result = 0;
      return true;
    case WM_SETFOCUS:
      RestoreFocus();
      result = 0;
      return true;
    case DM_GETDEFID: {
      // Asked by the dialog manager when Enter is pressed.
      ButtonPeer* button = DefaultButton();
      result = button ? MAKELRESULT(button->id(), DC_HASDEFID) : 0;
      return true;
    }
    case WM_NEXTDLGCTL:
      if (LOWORD(lparam)) {
        ControlPeer* p = backend_.PeerOf(reinterpret_cast<HWND>(wparam));
        if (p && p->CanTakeFocus()) Focus(p, true);
      } else {
        MoveFocus(wparam == 0);
      }
      result = 0;
      return true;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wparam), reinterpret_cast<const RECT*>(lparam));
      result = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace vx::ui::win32

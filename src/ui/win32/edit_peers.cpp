// Single-line edits and the read-only memo.
#include "ui/win32/peers.h"

#include <cstring>

namespace vx::ui::win32 {
namespace {

Utf16 JoinLines(const std::vector<Utf16>& lines) {
  Utf16 text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += u"\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

HBRUSH EditBoxPeer::OnCtlColor(HDC dc) {
  // Disabled and read-only edits ask with WM_CTLCOLORSTATIC: the colour is the control's
  // either way (the wizard greys disabled folder and password edits itself).
  HBRUSH brush;
  COLORREF back;
  if (control_.color() == Color::BtnFace) {
    brush = GetSysColorBrush(COLOR_BTNFACE);
    back = GetSysColor(COLOR_BTNFACE);
  } else if (control_.color() == Color::White) {
    brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    back = RGB(255, 255, 255);
  } else {
    brush = GetSysColorBrush(COLOR_WINDOW);
    back = GetSysColor(COLOR_WINDOW);
  }
  SetBkColor(dc, back);
  SetTextColor(dc, IsWindowEnabled(hwnd_) ? TextColor() : GetSysColor(COLOR_GRAYTEXT));
  return brush;
}

EditPeer::EditPeer(Backend& backend, FormPeer* form, Edit& edit)
    : EditBoxPeer(backend, form, edit), edit_(edit) {}

ControlPeer::WindowSpec EditPeer::Spec() const {
  const DWORD password = edit_.password_char() ? ES_PASSWORD : 0;
  return {WC_EDITW, ES_AUTOHSCROLL | password, WS_EX_CLIENTEDGE, edit_.text()};
}

void EditPeer::AfterCreate() {
  if (char16_t c = edit_.password_char())
    SendMessageW(hwnd_, EM_SETPASSWORDCHAR, static_cast<WPARAM>(c), 0);
}

void EditPeer::ApplyState(Prop what) {
  if (what != Prop::Text) return;
  // Pushing equal text would move the caret to the start while the user types.
  if (WindowText(hwnd_) != edit_.text()) SetWindowTextW(hwnd_, W(edit_.text()));
}

void EditPeer::OnCommand(UINT code) {
  if (code == EN_CHANGE) edit_.SetText(WindowText(hwnd_));
}

MemoPeer::MemoPeer(Backend& backend, FormPeer* form, Memo& memo)
    : EditBoxPeer(backend, form, memo), memo_(memo) {}

ControlPeer::WindowSpec MemoPeer::Spec() const {
  return {WC_EDITW, ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE};
}

void MemoPeer::AfterCreate() {
  // The text once the window has its font: made with the text, the control would lay it out
  // twice, again when the font arrives.
  if (!memo_.lines().empty()) ApplyState(Prop::Text);
}

void MemoPeer::ApplyState(Prop what) {
  if (what != Prop::Text) return;
  const Utf16 text = JoinLines(memo_.lines());
  // The whole text as a new buffer of the control's (EM_SETHANDLE), which lays out the new
  // lines only: WM_SETTEXT first selects and replaces the old text, laying out its lines again
  // to find what to repaint, and under Wine that costs more than the new text when the old
  // one needed a fallback font (East Asian languages). The control owns the new buffer; the
  // old one is ours to free once it is replaced.
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  HLOCAL buffer = LocalAlloc(LMEM_MOVEABLE, bytes);
  if (void* at = buffer ? LocalLock(buffer) : nullptr) {
    std::memcpy(at, text.c_str(), bytes);
    LocalUnlock(buffer);
    if (auto old = reinterpret_cast<HLOCAL>(SendMessageW(hwnd_, EM_GETHANDLE, 0, 0))) {
      SendMessageW(hwnd_, EM_SETHANDLE, reinterpret_cast<WPARAM>(buffer), 0);
      LocalFree(old);
      return;
    }
  }
  if (buffer) LocalFree(buffer);
  SetWindowTextW(hwnd_, W(text));
}

}  // namespace vx::ui::win32

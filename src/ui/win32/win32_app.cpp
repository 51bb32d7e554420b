#include "ui/win32/win32_app.h"

#include <algorithm>
#include <exception>

#include "base/error.h"
#include "ui/win32/message_dialog_win.h"
#include "ui/win32/win32_backend.h"

namespace vx::ui {
namespace win32 {
namespace {

// The application's title, as the class library names it: the program file's name without
// its extension.
Utf16 ProgramTitle() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  Utf16 name(reinterpret_cast<const char16_t*>(path), n);
  size_t slash = name.find_last_of(u"\\/");
  if (slash != Utf16::npos) name.erase(0, slash + 1);
  size_t dot = name.find_last_of(u'.');
  if (dot != Utf16::npos && dot > 0) name.erase(dot);
  return name.empty() ? Utf16(u"Install") : name;
}

Utf16 FromAnsi(const char* text) {
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 1) return {};
  Utf16 out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(out.data()), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

void CreateChildren(Backend& backend, FormPeer& form, Control& parent, HWND parent_window) {
  for (Control* child : parent.children()) {
    if (child->kind() == Kind::Component || child->kind() == Kind::Form) continue;
    auto owned = std::make_unique<ControlPeer>(backend, &form, *child);
    ControlPeer& peer = *owned;
    child->AttachPeer(std::move(owned));
    peer.Create(parent_window);
    CreateChildren(backend, form, *child, peer.hwnd());
  }
}

}  // namespace

Backend::Backend(HINSTANCE instance) : instance_(instance), title_(ProgramTitle()) {
  RegisterClasses();
}

Backend::~Backend() {
  // Forms that outlive the backend lose their windows and go on without them.
  while (!forms_.empty()) {
    FormPeer* peer = *forms_.begin();
    Form& form = peer->form();
    peer->Teardown();
    form.SetTextMeasurer(nullptr);
    std::vector<Control*> controls = form.components();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      if (dynamic_cast<ControlPeer*>((*it)->peer())) (*it)->DetachPeer();
    form.DetachPeer();  // the form peer leaves forms_
  }
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

void Backend::RegisterClasses() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = OwnWindowProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);  // fails harmlessly when a second backend registers again
  wc.hIcon = nullptr;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpszClassName = kContainerClass;
  RegisterClassExW(&wc);
  wc.lpszClassName = kPictureClass;
  RegisterClassExW(&wc);
}

FormPeer& Backend::Realize(Form& form, HWND owner) {
  if (auto* existing = dynamic_cast<FormPeer*>(form.peer())) {
    existing->SetOwner(owner);
    return *existing;
  }
  auto owned = std::make_unique<FormPeer>(*this, form);
  FormPeer& peer = *owned;
  form.AttachPeer(std::move(owned));
  forms_.insert(&peer);
  peer.Create(owner);
  CreateChildren(*this, peer, form, peer.hwnd());
  peer.FinishCreation();
  return peer;
}

ControlPeer* Backend::PeerOf(HWND hwnd) const {
  if (!hwnd) return nullptr;
  auto it = peers_.find(hwnd);
  return it == peers_.end() ? nullptr : it->second;
}

FormPeer* Backend::FormOf(HWND top_level) const {
  ControlPeer* peer = PeerOf(top_level);
  return peer && peer->kind() == Kind::Form ? static_cast<FormPeer*>(peer) : nullptr;
}

HFONT Backend::FontFor(const Font& font, int dpi) {
  // Rounded down, as point sizes come out (8 points: 11 pixels at 96 DPI, 16 at 144): text
  // grows a little less than the bounds, so what fits at 96 DPI fits when scaled.
  const int pixels = std::max(1, font.height * dpi / 96);
  // A negative height asks for the em, a positive one for the whole cell.
  const int height = font.cell_height ? pixels : -pixels;
  auto key = std::make_tuple(font.name, height, font.bold, font.italic, font.underline);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  HFONT handle =
      CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline,
                  FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, W(font.name));
  if (!handle) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(key, handle);
  return handle;
}

void Backend::ShowErrorBox(const Utf16& text) noexcept {
  // Task-modal: every window of the thread is disabled meanwhile. The window that was active
  // becomes so again afterwards (the box has no owner that would take care of it).
  HWND active = GetActiveWindow();
  MessageBoxW(nullptr, W(text), W(title_), MB_TASKMODAL | MB_ICONERROR | MB_OK);
  if (active && IsWindow(active) && IsWindowVisible(active)) SetForegroundWindow(active);
}

void Backend::ReportCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const Error& e) {
      ShowErrorBox(e.message());
    } catch (const std::exception& e) {
      ShowErrorBox(FromAnsi(e.what()));
    } catch (...) {
      ShowErrorBox(u"Unknown error");
    }
  } catch (...) {
    // Nothing more can be reported (no memory for the text).
  }
}

bool Backend::PreTranslate(MSG& msg) {
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  FormPeer* form = root ? FormOf(root) : nullptr;
  if (!form || !form->live()) return false;
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_MENU) >= 0) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Ctrl+Tab turns the pages of the page control that holds the focus.
    if (GetKeyState(VK_CONTROL) < 0 && form->SwitchPage(!shift)) return true;
    // Tab walks the controls in the order of the form's control tree.
    form->MoveFocus(!shift);
    return true;
  }
  // Enter (the default button), Alt accelerators, arrow keys within a group.
  return IsDialogMessageW(root, &msg) != FALSE;
}

bool Backend::PumpMessage() {
  MSG msg;
  BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    quit_ = true;
    return false;
  }
  bool handled = false;
  Guard([&] { handled = PreTranslate(msg); });
  if (!handled) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

void Backend::PumpPending() {
  MSG msg;
  while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_ = true;
      break;
    }
    bool handled = false;
    Guard([&] { handled = PreTranslate(msg); });
    if (!handled) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

void Backend::Terminate() {
  terminated_ = true;
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // wakes an idle loop
}

}  // namespace win32

Win32Application::Win32Application(HINSTANCE instance)
    : backend_(std::make_unique<win32::Backend>(instance)) {}

Win32Application::~Win32Application() = default;

int Win32Application::ShowModal(Form& form) {
  // The program's active form owns the modal one and is disabled meanwhile.
  HWND owner = GetActiveWindow();
  win32::FormPeer* owner_form = owner ? backend_->FormOf(owner) : nullptr;
  if (!owner_form || &owner_form->form() == &form || !IsWindowEnabled(owner)) owner = nullptr;

  win32::FormPeer& peer = backend_->Realize(form, owner);
  form.SetModalResult(0);
  peer.ClearCloseRequest();
  if (owner) EnableWindow(owner, FALSE);
  peer.Show();
  backend_->Guard([&] { form.NotifyShown(); });
  peer.EnsureFocus();
  while (form.modal_result() == 0) {
    if (peer.close_requested() || !peer.live() || backend_->terminated() || backend_->quit()) {
      form.SetModalResult(2);  // closed without a button: Cancel
      break;
    }
    backend_->PumpMessage();
  }
  // The owner is enabled before the window goes, so that it becomes the active one again.
  if (owner) EnableWindow(owner, TRUE);
  peer.Hide();
  form.NotifyHidden();
  return form.modal_result();
}

void Win32Application::Run(Form& main_form) {
  win32::FormPeer& peer = backend_->Realize(main_form, nullptr);
  peer.ClearCloseRequest();
  peer.Show();
  backend_->Guard([&] { main_form.NotifyShown(); });
  peer.EnsureFocus();
  while (!backend_->terminated() && !backend_->quit() && peer.live() && !peer.close_requested())
    backend_->PumpMessage();
  peer.Hide();
  main_form.NotifyHidden();
}

void Win32Application::Terminate() {
  backend_->Terminate();
}

void Win32Application::Repaint(Form& form) {
  if (auto* peer = dynamic_cast<win32::FormPeer*>(form.peer()); peer && peer->hwnd())
    RedrawWindow(peer->hwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void Win32Application::ProcessMessages() {
  backend_->PumpPending();
}

void Win32Application::ShowErrorBox(const Utf16& text) {
  backend_->ShowErrorBox(text);
}

int Win32Application::ShowMessageDialog(const MessageDialogPlan& plan, int x, int y) {
  return RunMessageDialog(backend_->instance(), plan, x, y, backend_->title());
}

}  // namespace vx::ui

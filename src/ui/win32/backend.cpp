#include "ui/win32/backend.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "base/error.h"
#include "base/trace.h"
#include "ui/win32/common_controls.h"
#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"

namespace vx::ui::win32 {
namespace {

// The application's title, as the class library names it: the program file's name without
// its extension.
Utf16 ProgramTitle() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::u16string_view name(reinterpret_cast<const char16_t*>(path), n);
  if (size_t slash = name.find_last_of(u"\\/"); slash != name.npos) name.remove_prefix(slash + 1);
  if (size_t dot = name.find_last_of(u'.'); dot != name.npos && dot > 0) name = name.substr(0, dot);
  return Utf16(name.empty() ? u"Install" : name);
}

// Whether the window is one of the program's that can own a modal window.
bool CanOwn(HWND window, HWND self) {
  return window && window != self &&
         GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId() &&
         GetAncestor(window, GA_ROOT) == window && IsWindowVisible(window) &&
         IsWindowEnabled(window);
}

struct OwnerSearch {
  HWND self;
  HWND found = nullptr;
};

BOOL CALLBACK FindTopmostOwner(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<OwnerSearch*>(param);
  if (!CanOwn(window, search->self)) return TRUE;
  search->found = window;
  return FALSE;  // the thread's windows come in z-order: the first one is the topmost
}

}  // namespace

Backend::Backend(HINSTANCE instance) : instance_(instance), title_(ProgramTitle()) {}

Backend::~Backend() {
  // Forms that outlive the backend lose their windows and go on without them.
  while (!forms_.empty()) {
    FormPeer* peer = forms_.front();
    Form& form = peer->form();
    peer->Teardown();
    form.SetTextMeasurer(nullptr);
    std::vector<Control*> controls = form.components();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
      if (AsControlPeer((*it)->peer())) (*it)->DetachPeer();
    form.DetachPeer();  // the form peer leaves forms_
  }
  for (const MadeFont& made : fonts_) DeleteObject(made.handle);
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
  if (auto* existing = AsFormPeer(form.peer())) {
    existing->SetOwner(owner);
    return *existing;
  }
  if (!common_controls::Load()) throw Error(u"Cannot load the common controls");
  // The window classes, with the first form that shows: a run without a window needs none.
  if (!classes_registered_) {
    RegisterClasses();
    classes_registered_ = true;
  }
  auto owned = std::make_unique<FormPeer>(*this, form);
  FormPeer& peer = *owned;
  form.AttachPeer(std::move(owned));
  forms_.push_back(&peer);
  trace::Point("realize: start");
  peer.Create(owner);
  trace::Point("realize: form window created");
  CreateChildren(peer, form, peer.hwnd());
  trace::Point("realize: control windows created");
  peer.FinishCreation();
  trace::Point("realize: done");
  return peer;
}

void Backend::CreateChildren(FormPeer& form, Control& parent, HWND parent_window) {
  for (Control* child : parent.children()) {
    std::unique_ptr<ControlPeer> owned = MakePeer(*this, form, *child);
    if (!owned) continue;  // no window of its own
    ControlPeer& peer = *owned;
    child->AttachPeer(std::move(owned));
    peer.Create(parent_window);
    const bool shown = (GetWindowLongPtrW(peer.hwnd(), GWL_STYLE) & WS_VISIBLE) != 0;
    if (auto* container = AsContainerPeer(&peer); container && !shown)
      container->DeferChildren();
    else
      CreateChildren(form, *child, peer.hwnd());
  }
}

ControlPeer* Backend::PeerOf(HWND hwnd) const {
  if (!hwnd) return nullptr;
  auto it = peers_.find(hwnd);
  return it == peers_.end() ? nullptr : it->second;
}

void Backend::FormGone(FormPeer* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

FormPeer* Backend::FormOf(HWND top_level) const {
  return AsFormPeer(PeerOf(top_level));
}

HFONT Backend::FontFor(const Font& font, int dpi) {
  // Rounded down, as point sizes come out (8 points: 11 pixels at 96 DPI, 16 at 144): text
  // grows a little less than the bounds, so what fits at 96 DPI fits when scaled.
  const int pixels = std::max(1, font.height * dpi / 96);
  // A negative height asks for the em, a positive one for the whole cell.
  const int height = font.cell_height ? pixels : -pixels;
  for (const MadeFont& made : fonts_)
    if (made.height == height && made.bold == font.bold && made.italic == font.italic &&
        made.underline == font.underline && made.name == font.name)
      return made.handle;
  HFONT handle =
      CreateFontW(height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, font.italic, font.underline,
                  FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                  DEFAULT_PITCH | FF_DONTCARE, W(font.name));
  if (!handle) handle = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  trace::Point("font created");
  fonts_.push_front({font.name, height, font.bold, font.italic, font.underline, handle});
  return handle;
}

void Backend::ShowErrorBox(const Utf16& text) noexcept {
  // Task-modal: every window of the thread is disabled meanwhile. The window that was active
  // becomes so again afterwards (the box has no owner that would take care of it).
  // Its buttons are the common controls' (a box before any form needs them).
  common_controls::Load();
  HWND active = GetActiveWindow();
  MessageBoxW(nullptr, W(text), W(title_), MB_TASKMODAL | MB_ICONERROR | MB_OK | MB_SETFOREGROUND);
  if (active && IsWindow(active) && IsWindowVisible(active)) SetForegroundWindow(active);
}

void Backend::ReportCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (const Error& e) {
      ShowErrorBox(e.message());
    } catch (const std::exception& e) {
      ShowErrorBox(os::AnsiToUtf16(e.what()));
    } catch (...) {
      ShowErrorBox(u"Unknown error");
    }
  } catch (...) {
    // Nothing more can be reported (no memory for the text).
  }
}

void Backend::Handle(MSG& msg, HWND dialog) {
  bool handled = false;
  Guard([&] {
    HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    if (FormPeer* form = root ? FormOf(root) : nullptr; form && form->live())
      handled = form->PreTranslateKey(msg);
    else if (dialog && (msg.hwnd == dialog || IsChild(dialog, msg.hwnd)))
      handled = IsDialogMessageW(dialog, &msg) != FALSE;
  });
  if (!handled) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Backend::CreateDeferredWhenIdle() {
  if (std::none_of(forms_.begin(), forms_.end(), [](FormPeer* f) { return f->has_deferred(); }))
    return;
  // Idle: nothing posted, no input, nothing to paint, no timer due. Asked without yielding,
  // which would count as waiting for input already.
  MSG msg;
  if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_NOYIELD)) return;
  for (FormPeer* form : std::vector<FormPeer*>(forms_))
    if (std::find(forms_.begin(), forms_.end(), form) != forms_.end() && form->has_deferred())
      Guard([form] { form->CreateDeferred(); });
}

bool Backend::PumpMessage(HWND dialog) {
  CreateDeferredWhenIdle();
  MSG msg;
  BOOL got = GetMessageW(&msg, nullptr, 0, 0);
  if (got == 0 || got == -1) {
    quit_ = true;
    return false;
  }
  Handle(msg, dialog);
  return true;
}

void Backend::PumpPending() {
  MSG msg;
  while (!quit_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      quit_ = true;
      break;
    }
    Handle(msg, nullptr);
  }
}

void Backend::Terminate() {
  terminated_ = true;
  PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // wakes an idle loop
}

ModalShowing::ModalShowing(Backend& backend, HWND self) : backend_(backend) {
  HWND active = GetActiveWindow();
  if (CanOwn(active, self)) {
    owner_ = active;
  } else {
    OwnerSearch search{self};
    EnumThreadWindows(GetCurrentThreadId(), FindTopmostOwner, reinterpret_cast<LPARAM>(&search));
    owner_ = search.found;
  }
}

void ModalShowing::Begin() {
  if (!owner_ || disabled_) return;
  EnableWindow(owner_, FALSE);
  disabled_ = true;
}

bool ModalShowing::Loop(const Closure<bool()>& ended, HWND dialog) {
  while (!ended()) {
    if (backend_.terminated()) return false;
    if (backend_.quit() || !backend_.PumpMessage(dialog)) {
      PostQuitMessage(0);  // the loops outside end too
      return false;
    }
  }
  return true;
}

void ModalShowing::End() {
  if (!disabled_) return;
  disabled_ = false;
  if (IsWindow(owner_)) EnableWindow(owner_, TRUE);
}

}  // namespace vx::ui::win32

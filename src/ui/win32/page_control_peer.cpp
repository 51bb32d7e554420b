// The tabs of a page control and the showing of its pages.
#include <algorithm>

#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"

namespace vx::ui::win32 {

PageControlPeer::PageControlPeer(Backend& backend, FormPeer* form, PageControl& pages)
    : ControlPeer(backend, form, pages), pages_(pages) {}

ControlPeer::WindowSpec PageControlPeer::Spec() const {
  return {WC_TABCONTROLW, WS_CLIPCHILDREN};
}

bool PageControlPeer::CanTakeFocus() const {
  return !tab_pages_.empty() && ControlPeer::CanTakeFocus();
}

void PageControlPeer::ApplyBounds() {
  ControlPeer::ApplyBounds();
  for (int i = 0; i < pages_.page_count(); ++i)
    if (auto* page = AsControlPeer(pages_.page(i).peer())) page->ApplyBounds();
}

void PageControlPeer::ApplyFont() {
  ControlPeer::ApplyFont();
  ApplyBounds();  // the tabs' height follows the font, and the display area with it
}

void PageControlPeer::ApplyState(Prop what) {
  if (what == Prop::ActivePage)
    SyncPages();
  else if (what == Prop::TabVisible)
    RebuildTabs();
}

void PageControlPeer::RebuildTabs() {
  if (!hwnd_) return;
  SendMessageW(hwnd_, TCM_DELETEALLITEMS, 0, 0);
  tab_pages_.clear();
  for (int i = 0; i < pages_.page_count(); ++i) {
    TabSheet& page = pages_.page(i);
    if (!page.tab_visible()) continue;
    const Utf16& caption = page.caption();
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(W(caption));
    SendMessageW(hwnd_, TCM_INSERTITEMW, tab_pages_.size(), reinterpret_cast<LPARAM>(&item));
    tab_pages_.push_back(i);
  }
  ApplyBounds();
  SyncPages();
}

void PageControlPeer::UpdateTabCaption(const TabSheet& page) {
  if (!hwnd_) return;
  for (size_t tab = 0; tab < tab_pages_.size(); ++tab) {
    if (&pages_.page(tab_pages_[tab]) != &page) continue;
    const Utf16& caption = page.caption();
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<wchar_t*>(W(caption));
    SendMessageW(hwnd_, TCM_SETITEMW, tab, reinterpret_cast<LPARAM>(&item));
    return;
  }
}

void PageControlPeer::SyncPages() {
  if (!hwnd_) return;
  const int active = pages_.active_page_index();
  auto item = std::find(tab_pages_.begin(), tab_pages_.end(), active);
  SendMessageW(hwnd_, TCM_SETCURSEL,
               item == tab_pages_.end() ? static_cast<WPARAM>(-1)
                                        : static_cast<WPARAM>(item - tab_pages_.begin()),
               0);
  // Show the new page before hiding the old one, so nothing flashes through.
  if (active >= 0)
    if (auto* page = AsTabSheetPeer(pages_.page(active).peer()); page && page->hwnd()) {
      page->EnsureChildren();
      ShowWindow(page->hwnd(), SW_SHOWNA);
    }
  for (int i = 0; i < pages_.page_count(); ++i) {
    auto* page = AsControlPeer(pages_.page(i).peer());
    if (i == active || !page || !page->hwnd() || !IsWindowVisible(page->hwnd())) continue;
    bool had_focus = page->ContainsFocus();
    ShowWindow(page->hwnd(), SW_HIDE);
    if (had_focus && CanTakeFocus()) form_->Focus(this, false);
  }
  form_->RefreshButtonLook();
}

void PageControlPeer::TurnPage(bool forward) {
  if (tab_pages_.empty()) return;
  const int n = static_cast<int>(tab_pages_.size());
  auto it = std::find(tab_pages_.begin(), tab_pages_.end(), pages_.active_page_index());
  int next = it == tab_pages_.end()
                 ? 0
                 : (static_cast<int>(it - tab_pages_.begin()) + (forward ? 1 : n - 1)) % n;
  int page = tab_pages_[static_cast<size_t>(next)];
  if (page != pages_.active_page_index() && !pages_.UserSelectPage(page)) SyncPages();
}

bool PageControlPeer::OnNotify(NMHDR* header, LRESULT& result) {
  switch (header->code) {
    case TCN_SELCHANGING: {
      // The guard depends on the page being left, not on the one asked for: asked here, a
      // refusal leaves the tabs as they are and the other page is never shown. TRUE refuses.
      // A guard that fails (its message could not be shown) keeps the page.
      bool allow = false;
      backend_.Guard([&] { allow = pages_.AllowChange(); });
      result = allow ? FALSE : TRUE;
      return true;
    }
    case TCN_SELCHANGE: {
      // Already allowed: only the change itself remains.
      auto item = static_cast<int>(SendMessageW(hwnd_, TCM_GETCURSEL, 0, 0));
      if (item >= 0 && item < static_cast<int>(tab_pages_.size()))
        pages_.CommitUserChange(tab_pages_[static_cast<size_t>(item)]);
      else
        SyncPages();
      result = 0;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vx::ui::win32

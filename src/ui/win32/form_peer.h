// The top-level window of a form: its creation, DPI, hints, showing, and (form_keyboard.cpp)
// the focus and the keyboard within it.
#pragma once

#include <windows.h>

#include <map>
#include <utility>
#include <vector>

#include "ui/win32/control_peer.h"

namespace vx::ui::win32 {

class ButtonPeer;
class ContainerPeer;
class PageControlPeer;

class FormPeer : public ControlPeer {
 public:
  FormPeer(Backend& backend, Form& form);
  ~FormPeer() override;

  Form& form() const { return model_; }
  void Create(HWND owner) override;
  void ApplyLayout() override {}
  void Update(Prop what) override;
  // Called once the child windows exist (those of hidden containers are made later).
  void FinishCreation();
  void SetOwner(HWND owner);

  int dpi() const { return dpi_; }
  int Scale(int v) const { return MulDiv(v, dpi_, 96); }
  // Whether a batch of changes holds the form's painting (see HoldPainting).
  bool painting_held() const { return painting_held_; }
  // Whether events may reach the controls (false while the windows are torn down).
  bool live() const { return live_ && hwnd_ != nullptr; }
  // Destroys all windows of the form at once; events stop reaching the controls.
  void Teardown();

  void Add(ControlPeer* p) { peers_.push_back(p); }
  // Takes the peer off the form's lists; with `deferred_only`, off the deferred containers only.
  void Remove(ControlPeer* p, bool deferred_only = false);
  size_t peer_count() const { return peers_.size(); }
  // The containers whose controls' windows are still to be made (and the hints' tool tip), and
  // the making of them all.
  void Defer(ContainerPeer* container) { deferred_.push_back(container); }
  bool has_deferred() const { return !deferred_.empty() || tooltip_pending_; }
  void CreateDeferred();
  // The peers from index `first` on were made after the form was realized (a container's
  // controls when it first showed): they get what FinishCreation gives the others.
  void ChildrenCreated(size_t first);
  int NextId() { return next_id_++; }

  void Show();
  void Hide();
  bool close_requested() const { return close_requested_; }
  void ClearCloseRequest() { close_requested_ = false; }

  // The captions and bounds held for the controls on `page`, which is about to show.
  void ApplyPendingChanges(const TabSheetPeer& page);
  void UpdateTool(ControlPeer& peer);
  // A control's mouse message, for the tool tip to show or hide its hint.
  void RelayToHints(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
  int Measure(const Font& font, const Utf16& text);
  // The height of the font's characters (ascent and descent), in the window's pixels.
  int CharacterHeight(const Font& font);
  // The handle of a control's font: resolved against the form's font, at the form's DPI.
  HFONT FontFor(const Font& font);

  bool OnOwnMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result) override;

  // --- Focus and keyboard (form_keyboard.cpp) ---

  // A message from the queue for a window of this form, before it is dispatched: Tab walks
  // the controls in the order of the control tree, Ctrl+Tab turns the pages, and the dialog
  // manager does the rest (Enter presses the default button, Alt with a letter its control,
  // Escape nothing). True when the message was handled.
  bool PreTranslateKey(MSG& msg);
  // The controls with a window, in the order of the control tree.
  std::vector<ControlPeer*> WalkOrder() const;
  void FocusChanged(ControlPeer* peer);
  // Gives peer the focus; select_all selects an edit's whole text (as Tab does).
  void Focus(ControlPeer* peer, bool select_all);
  void MoveFocus(bool forward);
  void FocusNextAfter(ControlPeer* from);
  // The first focus of the form: the first tab stop on the active page; on a page that has
  // none, the default button; on a form without pages, its first tab stop. Never the tabs
  // themselves.
  void FocusFirst();
  void RestoreFocus();
  // After showing: the focus stays where it is on this form, else goes to the control the
  // program asked for (Control::SetFocus), else to the first focus.
  void EnsureFocus();
  // As in dialogs: a focused push button looks like (and answers Enter as) the default one;
  // otherwise the form's default button does.
  void RefreshButtonLook();
  ButtonPeer* DefaultButton() const;

 protected:
  bool HasFont() const override { return false; }

 private:
  // Runs use(dc) on the form's measuring DC with `hfont` selected.
  template <typename F>
  void WithMeasureDc(HFONT hfont, F&& use);
  void CreateTooltip();
  void OnDpiChanged(int dpi, const RECT* suggested);
  // A batch of changes (Form::BeginUpdate): the shown form stops painting, and at its end
  // paints once.
  void HoldPainting();
  void ReleasePainting();
  SIZE WindowSizeForClient() const;
  // Ctrl+Tab: turns the pages of the page control that holds the focus, else of the form's
  // first shown one, as a user's pick. False when the form has none.
  bool SwitchPage(bool forward);
  PageControlPeer* FirstShownPageControl() const;

  Form& model_;
  int dpi_ = 96;
  bool live_ = true;
  bool close_requested_ = false;
  HWND tooltip_ = nullptr;
  bool painting_held_ = false;
  bool tooltip_pending_ = false;
  // A memory DC for measuring text, kept with the font last selected into it.
  HDC measure_dc_ = nullptr;
  HFONT measure_font_ = nullptr;
  HGDIOBJ measure_dc_font_ = nullptr;  // the DC's own font, put back before it is deleted
  // The widths measured so far, by font (which fixes the DPI too) and text: a layout after a
  // change of language measures the same words again.
  std::map<std::pair<HFONT, Utf16>, int> measured_;
  HWND saved_focus_ = nullptr;
  int next_id_ = 100;
  std::vector<ControlPeer*> peers_;  // the form's control peers, in creation order
  std::vector<ContainerPeer*> deferred_;
};

}  // namespace vx::ui::win32

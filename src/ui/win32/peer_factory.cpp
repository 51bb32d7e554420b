/*
 * Creates the peer that fits a control's kind and turns general Peer pointers back into concrete
 * peer classes. The two halves depend on each other: the As... functions cast without a runtime
 * type check, trusting that a control's kind tells which class MakePeer chose for it. A changed
 * pairing in MakePeer therefore needs the matching kind list changed too.
 */
#include <initializer_list>

#include "ui/win32/form_peer.h"
#include "ui/win32/peers.h"

namespace vx::ui::win32 {
namespace {

// The backend's peer of a control of one of `kinds`, as its class.
template <typename T>
T* PeerOfKind(Peer* peer, std::initializer_list<Kind> kinds) {
  // Null for a null peer or one that is not a window peer, so callers can pass a control's peer
  // unchecked.
  ControlPeer* control_peer = AsControlPeer(peer);
  if (!control_peer) return nullptr;
  for (Kind kind : kinds)
    if (control_peer->control().kind() == kind) return static_cast<T*>(control_peer);
  return nullptr;
}

}  // namespace

ControlPeer* AsControlPeer(Peer* peer) {
  // IsWindowPeer has to be asked first, as the static_cast itself verifies nothing.
  return peer && peer->IsWindowPeer() ? static_cast<ControlPeer*>(peer) : nullptr;
}
FormPeer* AsFormPeer(Peer* peer) {
  // Form peers are told by their kind as well, although MakePeer does not create them.
  return PeerOfKind<FormPeer>(peer, {Kind::Form});
}
ContainerPeer* AsContainerPeer(Peer* peer) {
  // Group frames and pages qualify because GroupFramePeer and TabSheetPeer derive from
  // ContainerPeer. A new container kind must be added here to be found.
  return PeerOfKind<ContainerPeer>(peer, {Kind::Panel, Kind::GroupFrame, Kind::TabSheet});
}
TabSheetPeer* AsTabSheetPeer(Peer* peer) {
  return PeerOfKind<TabSheetPeer>(peer, {Kind::TabSheet});
}
PageControlPeer* AsPageControlPeer(Peer* peer) {
  return PeerOfKind<PageControlPeer>(peer, {Kind::PageControl});
}
ButtonPeer* AsButtonPeer(Peer* peer) {
  return PeerOfKind<ButtonPeer>(peer, {Kind::Button});
}
EditPeer* AsEditPeer(Peer* peer) {
  // A memo gives null: MemoPeer shares only EditBoxPeer with EditPeer, so casting it would be
  // invalid.
  return PeerOfKind<EditPeer>(peer, {Kind::Edit});
}

// The caller owns the returned peer, which keeps a reference to its control; the control has to
// outlive it. The casts below rely on kind() matching the control's real class.
std::unique_ptr<ControlPeer> MakePeer(Backend& backend, FormPeer& form, Control& control) {
  FormPeer* f = &form;
  switch (control.kind()) {
    case Kind::Panel:
      return std::make_unique<ContainerPeer>(backend, f, control);
    case Kind::GroupFrame:
      return std::make_unique<GroupFramePeer>(backend, f, control);
    case Kind::TabSheet:
      return std::make_unique<TabSheetPeer>(backend, f, static_cast<TabSheet&>(control));
    case Kind::Label:
    case Kind::Banner:
      return std::make_unique<LabelPeer>(backend, f, static_cast<Label&>(control));
    case Kind::Picture:
      return std::make_unique<PicturePeer>(backend, f, control);
    case Kind::CheckBox:
      return std::make_unique<CheckBoxPeer>(backend, f, static_cast<CheckBox&>(control));
    case Kind::Edit:
      return std::make_unique<EditPeer>(backend, f, static_cast<Edit&>(control));
    case Kind::Memo:
      return std::make_unique<MemoPeer>(backend, f, static_cast<Memo&>(control));
    case Kind::Button:
      return std::make_unique<ButtonPeer>(backend, f, static_cast<Button&>(control));
    case Kind::ComboBox:
      return std::make_unique<ComboBoxPeer>(backend, f, static_cast<ComboBox&>(control));
    case Kind::ProgressBar:
      return std::make_unique<ProgressBarPeer>(backend, f, static_cast<ProgressBar&>(control));
    case Kind::PageControl:
      return std::make_unique<PageControlPeer>(backend, f, static_cast<PageControl&>(control));
    // Named instead of covered by a default, so the compiler can warn when a new kind is not
    // handled.
    case Kind::Form:
    case Kind::Component:
      break;
  }
  return nullptr;
}

}  // namespace vx::ui::win32

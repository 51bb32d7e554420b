#include "ui/win32/peers.h"

namespace vx::ui::win32 {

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
    case Kind::Form:
    case Kind::Component:
      break;
  }
  return nullptr;
}

}  // namespace vx::ui::win32

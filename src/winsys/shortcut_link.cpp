/*
 * Keeps a shortcut's properties in the form the shell's link object takes, and hands them over in
 * one Save call. The hot key and show command are converted on the way in and back on the way out,
 * so link_ is ready to save at any time; CreateShortcut then turns the stage at which saving
 * failed into an exception.
 */
#include "winsys/shortcut_link.h"

namespace vx {
namespace {

// Show commands as the shell stores them.
constexpr int kSwShowMaximized = 3;
constexpr int kSwShowMinNoActive = 7;
constexpr int kSwRestore = 9;

// HOTKEYF_CONTROL | HOTKEYF_ALT in the high byte of a hot-key value.
constexpr uint16_t kCtrlAlt = 0x0600;

}  // namespace

TShortcutLink::TShortcutLink(std::string_view name, ui::Control* owner, os::Os& os)
    : ui::Component(name, owner), os_(os) {
  link_.show_command = kSwRestore;
}

// The low byte is the character and the high byte the modifiers: 0x0641 reads back as A.
Ansi TShortcutLink::HotKey() const {
  return Ansi(1, link_.hot_key == 0 ? ' ' : static_cast<char>(link_.hot_key & 0xFF));
}

void TShortcutLink::SetHotKey(const Ansi& value) {
  // Bytes compare unsigned: a character of the code page's upper half is a key like any other.
  const auto first = value.empty() ? uint8_t{0} : static_cast<uint8_t>(value.front());
  if (first <= ' ')
    link_.hot_key = 0;
  else if (first >= 'a' && first <= 'z')
    link_.hot_key = static_cast<uint16_t>(kCtrlAlt + first - 'a' + 'A');
  else
    link_.hot_key = static_cast<uint16_t>(kCtrlAlt + first);
}

TShowCmd TShortcutLink::ShowCmd() const {
  switch (link_.show_command) {
    case kSwShowMaximized:
      return scShowMaximized;
    case kSwShowMinNoActive:
      return scShowMinimized;
    // Any other stored command reads as normal, kSwRestore among them.
    default:
      return scShowNormal;
  }
}

void TShortcutLink::SetShowCmd(TShowCmd value) {
  switch (value) {
    case scShowMaximized:
      link_.show_command = kSwShowMaximized;
      break;
    case scShowMinimized:
      link_.show_command = kSwShowMinNoActive;
      break;
    case scShowNormal:
      link_.show_command = kSwRestore;
      break;
  }
}

void TShortcutLink::CreateShortcut() {
  const os::ShellLinkResult result = os_.links.Save(link_, os_.locale.FromAnsi(shortcut_file_));
  switch (result.stage) {
    case os::ShellLinkResult::Stage::Saved:
      return;
    case os::ShellLinkResult::Stage::CreateFailed:
    case os::ShellLinkResult::Stage::InterfaceMissing:
      throw Error(ComErrorMessage(result.result));
    case os::ShellLinkResult::Stage::SaveFailed:
      // EShortcutError derives from Error, so a caller telling the two apart must catch it first.
      throw EShortcutError(u"Unable to create .lnk file");
  }
}

Utf16 TShortcutLink::ComErrorMessage(os::HResult result) const {
  const Ansi text = os_.system.ErrorMessage(static_cast<os::ErrorCode>(result));
  if (!text.empty()) return os_.locale.FromAnsi(text);
  // Eight digits show the whole code, sign bit included: COM error 0x80004005.
  return u"COM error 0x" + AsciiToUtf16(HexDigits(static_cast<uint32_t>(result), 8));
}

Ansi TShortcutLink::DesktopFolder() const {
  return GetShellFolder(os::kCsidlDesktopDirectory);
}

Ansi TShortcutLink::ProgramsFolder() const {
  return GetShellFolder(os::kCsidlPrograms);
}

Ansi TShortcutLink::StartupFolder() const {
  return GetShellFolder(os::kCsidlStartup);
}

// No backslash is appended here, unlike in GetSpecialFolderPath.
Ansi TShortcutLink::GetShellFolder(int csidl) const {
  return os_.shell.ShellFolderPath(csidl);
}

}  // namespace vx

/*
 * Turns the stored root, title and options into one browse request, runs the shell's modal dialog
 * and keeps what the user picked. Execute locates the root as an item list and passes a callback
 * that routes notifications to BrowseCallback, which runs the event handlers while Execute is
 * still on the stack. The executing_ flag joins the two: the setters and a nested Execute refuse
 * while it is set, so a handler cannot alter the settings of an open dialog. Results are stored
 * after the dialog has returned an item.
 */
#include "winsys/browse_for_folder_dialog.h"

#include <iterator>
#include <memory>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vx {
namespace {

// The BIF_ flag of each option, in option order.
constexpr uint32_t kOptionFlags[] = {
    os::kBifReturnOnlyFsDirs,
    os::kBifDontGoBelowDomain,
    os::kBifStatusText,
    os::kBifReturnFsAncestors,
    os::kBifEditBox,
    os::kBifValidate,
    os::kBifNewDialogStyle,
    os::kBifBrowseIncludeUrls,
    os::kBifBrowseForComputer,
    os::kBifBrowseForPrinter,
    os::kBifBrowseIncludeFiles,
    os::kBifShareable,
};
// BrowseFlags indexes the table by option value, so an option added without its flag must stop the
// build.
static_assert(std::size(kOptionFlags) == bfShareable + 1);

// Clears `flag` when the scope ends, however it ends.
class ExecutingScope {
 public:
  explicit ExecutingScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~ExecutingScope() { flag_ = false; }
  ExecutingScope(const ExecutingScope&) = delete;
  ExecutingScope& operator=(const ExecutingScope&) = delete;

 private:
  bool& flag_;
};

// The title as the dialog's buffer holds it: its first kTitleLimit characters, without half of
// a surrogate pair at the cut.
std::u16string_view TitleBuffer(std::u16string_view title) {
  if (title.size() <= TBrowseForFolderDialog::kTitleLimit) return title;
  std::u16string_view cut = title.substr(0, TBrowseForFolderDialog::kTitleLimit);
  // With a high surrogate at index 999 the result is 999 characters long, since its other half was
  // cut off.
  if (cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.remove_suffix(1);
  return cut;
}

}  // namespace

int SystemFolderCsidl(TSystemFolder folder) {
  if (folder == sfCustom) return -1;
  // sfFonts is 16 in the enum and gives 20 (0x14).
  return folder <= sfStartMenu ? folder : folder + 4;
}

uint32_t BrowseFlags(TBrowseOptions options) {
  uint32_t flags = 0;
  // The option value is both the bit tested and the table index; bits above bfShareable are
  // ignored.
  for (int o = bfReturnOnlyFSDirs; o <= bfShareable; ++o)
    if (HasOption(options, static_cast<TBrowseOption>(o))) flags |= kOptionFlags[o];
  return flags;
}

TBrowseForFolderDialog::TBrowseForFolderDialog(std::string_view name, ui::Control* owner,
                                               os::Os& os)
    : ui::Component(name, owner), os_(os) {}

TBrowseForFolderDialog::~TBrowseForFolderDialog() = default;

void TBrowseForFolderDialog::RefuseWhileExecuting(const char16_t* message) const {
  if (executing_) throw Error(message);
}

void TBrowseForFolderDialog::SetSystemFolder(TSystemFolder folder) {
  RefuseWhileExecuting(u"Can't change folder during Execute!");
  system_folder_ = folder;
  // A stale path must not survive next to a shell folder. Choosing sfCustom keeps whatever path is
  // stored, even an empty one.
  if (folder != sfCustom) custom_folder_.clear();
}

void TBrowseForFolderDialog::SetCustomFolder(const Ansi& path) {
  RefuseWhileExecuting(u"Can't change folder during Execute!");
  // The folder is tested now, not when the dialog opens; if it has gone by then, Execute reports
  // it when locating the root.
  if (path.empty() || !os_.files.DirectoryExists(path)) return;
  custom_folder_ = path;
  system_folder_ = sfCustom;
}

void TBrowseForFolderDialog::SetTitle(const Utf16& title) {
  RefuseWhileExecuting(u"Can't change title during Execute!");
  title_ = title;
}

void TBrowseForFolderDialog::SetOptions(TBrowseOptions options) {
  RefuseWhileExecuting(u"Can't change options during Execute!");
  // No option added here is itself tested below, so the order of the three tests does not matter.
  // bfIncludeURLs alone, 0x80, is stored as 0x4D0.
  if (HasOption(options, bfShareable)) options |= BrowseOptions({bfNewStyle});
  if (HasOption(options, bfValidate)) options |= BrowseOptions({bfEditBox});
  if (HasOption(options, bfIncludeURLs))
    options |= BrowseOptions({bfNewStyle, bfEditBox, bfIncludeFiles});
  options_ = options;
}

os::WindowHandle TBrowseForFolderDialog::OwnerWindow() const {
  const ui::Control* owner = parent();
  if (!owner || owner->kind() == ui::Kind::Component || !owner->peer()) return 0;
  return owner->peer()->WindowHandle();
}

bool TBrowseForFolderDialog::Execute() {
  // Must come before the scope object: a refused nested call would otherwise clear the flag of the
  // outer one on its way out.
  RefuseWhileExecuting(u"Dialog is already executing");
  ExecutingScope executing(executing_);

  os::BrowseRequest request;
  request.title = TitleBuffer(title_);
  request.owner = OwnerWindow();

  os::ErrorCode last_error = os::kErrorSuccess;
  std::unique_ptr<os::ShellAllocator> allocator = os_.folder_browser.GetMalloc(last_error);
  if (!allocator) throw Error(os_.locale.FromAnsi(os_.system.ErrorMessage(last_error)));

  // Freed before the allocator is released, whatever happens below.
  os::ItemIdList root;
  os::ShellResult located = system_folder_ == sfCustom
                                ? os_.folder_browser.PathToItemIdList(custom_folder_, root)
                                : os_.folder_browser.SpecialFolderLocation(
                                      request.owner, SystemFolderCsidl(system_folder_), root);
  // Negative results are COM failures; a success that yields no list is refused as well.
  if (located < 0 || !root) throw Error(u"The specified folder does not exists!");

  // Borrowed: root keeps ownership and outlives the Browse call.
  request.root = root.get();
  request.flags = BrowseFlags(options_);
  request.callback = [this](const os::BrowseEvent& event) { return BrowseCallback(event); };
  os::BrowseResult chosen = os_.folder_browser.Browse(request);
  if (!chosen.item) return false;

  display_name_ = std::move(chosen.display_name);
  image_index_ = chosen.image_index;
  Ansi path;
  // An item without a file-system path leaves the previous folder_path_ in place. The path is read
  // before the item is moved away below.
  if (os_.folder_browser.PathFromItemIdList(chosen.item.get(), path))
    folder_path_ = std::move(path);
  selected_ = std::move(chosen.item);
  return true;
}

int TBrowseForFolderDialog::BrowseCallback(const os::BrowseEvent& event) {
  // Stored before any handler runs, so that BrowserHWND is already right inside it.
  browser_hwnd_ = event.dialog;
  switch (event.message) {
    case os::kBffmInitialized:
      if (OnInitialized) OnInitialized(*this, browser_hwnd_);
      return 0;
    case os::kBffmSelChanged:
      if (OnSelectionChanged) {
        Ansi path;
        if (!os_.folder_browser.PathFromItemIdList(event.item, path)) path.clear();
        OnSelectionChanged(*this, browser_hwnd_, event.item, path);
      }
      return 0;
    case os::kBffmValidateFailed: {
      const Utf16& invalid_name = event.typed_text;
      if (OnValidateFailed) {
        bool keep_executing = true;
        OnValidateFailed(*this, browser_hwnd_, invalid_name, keep_executing);
        // The dialog stays open on 1 and closes on 0.
        return keep_executing ? 1 : 0;
      }
      os_.folder_browser.ShowMessageBox(u"The user input(" + invalid_name + u") is not valid!",
                                        u"Error", os::kMbIconError);
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace vx

/*
 * Plays the shell calls and the folder dialog from in-memory tables, so a test can script a user
 * and inspect what the program did. Lists are plain ids into `live_`: Allocate adds an entry,
 * FreeItemIdList removes it, and ItemOf and PathFromItemIdList read it in between. Browse takes
 * steps from `user` and turns them into callbacks and a result. Calls that can fail ask the fault
 * plan before touching their out parameters, so a fault leaves those as they were.
 */
#include "os/fake/fake_folder_browser.h"

#include <exception>

namespace vx::os {
namespace {

constexpr size_t kMaxPath = 260;

// The key a path is parsed by: A-Z without case, "/" as "\", no trailing backslash but on a
// drive root.
Ansi PathKey(const Ansi& path) {
  // 259 characters plus the terminator fill the buffer, so longer paths that agree in their first
  // 259 characters share one key.
  Ansi key = path.substr(0, kMaxPath - 1);  // the UTF-16 buffer holds no more
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Slashes are turned before the trim below, so "c:/games/" ends as "C:\GAMES" while "c:/"
    // stays "C:\".
    if (c == '/') c = '\\';
  }
  while (key.size() > 3 && key.back() == '\\') key.pop_back();
  return key;
}

Utf16 LastComponent(const Ansi& path) {
  Ansi name = path;
  while (name.size() > 3 && name.back() == '\\') name.pop_back();
  size_t slash = name.find_last_of('\\');
  // A drive root has nothing after its backslash, so "C:\" stays whole, while "C:\Games\Foo\"
  // gives "Foo".
  if (slash != Ansi::npos && slash + 1 < name.size()) name.erase(0, slash + 1);
  Utf16 out;
  // Without the cast, a signed char such as 0xE9 would widen to 0xFFE9 instead of 0x00E9.
  for (char c : name) out.push_back(static_cast<unsigned char>(c));  // Windows-1252 below 0x80
  return out;
}

}  // namespace

class FakeFolderBrowser::Allocator : public ShellAllocator {
 public:
  // Counts itself in `held_allocators` for as long as it lives. It keeps a reference to that
  // counter, so it must not outlive the browser.
  explicit Allocator(int& held) : held_(held) { ++held_; }
  ~Allocator() override { --held_; }

 private:
  int& held_;
};

FakeFolderBrowser::FakeFolderBrowser(FaultPlan& faults) : faults_(faults) {
  special_folders = {
      {0x00, {"C:\\Users\\user\\Desktop", u"Desktop", 34}},
      {0x05, {"C:\\Users\\user\\Documents", u"Documents", 1}},
      {0x0A, {"", u"Trash", 32}},
      {0x10, {"C:\\Users\\user\\Desktop", u"Desktop", 34}},
      {0x11, {"", u"My Computer", 15}},
      {0x26, {"C:\\Program Files", u"Program Files", 3}},
  };
}

FakeFolderBrowser::~FakeFolderBrowser() = default;

// Ids run 0x10000, 0x10010 and so on and are not reused after a free, so a stale id cannot match a
// newer list.
ItemId FakeFolderBrowser::Allocate(FakeShellItem item) {
  ItemId id = next_id_;
  next_id_ += 0x10;
  live_.emplace(id, std::move(item));
  return id;
}

std::optional<FakeShellItem> FakeFolderBrowser::ItemOf(ItemId item) const {
  auto it = live_.find(item);
  if (it == live_.end()) return std::nullopt;
  return it->second;
}

// The item keeps the path as spelled here, whatever spelling is parsed later. Adding the same key
// again replaces the earlier item.
void FakeFolderBrowser::AddParsablePath(const Ansi& path) {
  parsable_[PathKey(path)] = {path, LastComponent(path), 3};
}

std::unique_ptr<ShellAllocator> FakeFolderBrowser::GetMalloc(ErrorCode& last_error) {
  if (ErrorCode e = faults_.Check("SHGetMalloc")) {
    last_error = e;
    return nullptr;
  }
  last_error = kErrorSuccess;
  return std::make_unique<Allocator>(held_allocators);
}

ShellResult FakeFolderBrowser::SpecialFolderLocation(WindowHandle, int csidl, ItemIdList& list) {
  if (ErrorCode e = faults_.Check("SHGetSpecialFolderLocation")) return ShellResultFromError(e);
  auto it = special_folders.find(csidl);
  if (it == special_folders.end()) return kShellInvalidArg;
  list = ItemIdList(*this, Allocate(it->second));
  return kShellOk;
}

ShellResult FakeFolderBrowser::PathToItemIdList(const Ansi& path, ItemIdList& list) {
  // The checks follow the order of the shell calls behind one parse, and the first fault ends it.
  // An empty path is refused only after them, so it still passes through all three.
  if (ErrorCode e = faults_.Check("SHGetMalloc")) return ShellResultFromError(e);
  if (ErrorCode e = faults_.Check("SHGetDesktopFolder")) return ShellResultFromError(e);
  if (ErrorCode e = faults_.Check("ParseDisplayName")) return ShellResultFromError(e);
  if (path.empty()) return kShellInvalidArg;
  auto it = parsable_.find(PathKey(path));
  if (it == parsable_.end()) return ShellResultFromError(kErrorFileNotFound);
  list = ItemIdList(*this, Allocate(it->second));
  return kShellOk;
}

BrowseResult FakeFolderBrowser::Browse(const BrowseRequest& request) {
  // Recorded before the fault check, so a dialog that could not be shown is listed too. The root
  // is copied now because its list may be freed later.
  requests.push_back({request.owner, request.root ? ItemOf(request.root) : std::nullopt,
                      request.title, request.flags});
  BrowseResult result;
  if (faults_.Check("SHBrowseForFolder")) return result;

  const WindowHandle dialog = next_dialog;
  next_dialog += 0x10;
  std::exception_ptr failure;
  bool closed = false;
  // The dialog's side of the callback: an exception closes the dialog as a cancel would.
  auto notify = [&](BrowseEvent event) -> int {
    // Without a callback the answer is 0, which makes a failed validation close the dialog.
    if (failure || !request.callback) return 0;
    event.dialog = dialog;
    try {
      return request.callback(event);
    } catch (...) {
      // Kept rather than let through, so that the Select step can still release its list before
      // the exception leaves Browse.
      failure = std::current_exception();
      closed = true;
      return 0;
    }
  };

  notify({0, kBffmInitialized, 0, {}});
  while (!closed && !user.empty()) {
    // The step leaves the queue before any callback runs, so a callback may add steps to `user`.
    // Steps left when the dialog closes wait for the next one.
    Step step = std::move(user.front());
    user.erase(user.begin());
    switch (step.kind) {
      case Step::Kind::Select: {
        // The dialog owns the list it notifies with and frees it itself.
        ItemId id = Allocate(step.item);
        notify({0, kBffmSelChanged, id, {}});
        // The id is good only during the callback; a program that keeps it finds no item behind it
        // afterwards.
        live_.erase(id);
        break;
      }
      case Step::Kind::Type:
        if ((request.flags & kBifEditBox) == 0 || (request.flags & kBifValidate) == 0) break;
        // A nonzero answer keeps the dialog open for the next step; 0 closes it with an empty
        // result, like a cancel.
        if (notify({0, kBffmValidateFailed, 0, step.text}) == 0) closed = true;
        break;
      case Step::Kind::Notify:
        notify({0, step.message, 0, {}});
        break;
      case Step::Kind::Choose:
        result.item = ItemIdList(*this, Allocate(step.item));
        result.display_name = step.item.display_name.substr(0, kMaxPath - 1);
        result.image_index = step.item.image_index;
        closed = true;
        break;
      case Step::Kind::Cancel:
        closed = true;
        break;
    }
  }
  if (failure) {
    result = BrowseResult();
    std::rethrow_exception(failure);
  }
  return result;
}

bool FakeFolderBrowser::PathFromItemIdList(ItemId item, Ansi& path) {
  if (faults_.Check("SHGetPathFromIDList")) return false;
  auto it = live_.find(item);
  // A path of 259 characters still fits with its terminator; one of 260 fails. Items without a
  // path, such as the computer, fail too, and `path` stays unchanged.
  if (it == live_.end() || it->second.path.empty() || it->second.path.size() >= kMaxPath)
    return false;
  path = it->second.path;
  return true;
}

void FakeFolderBrowser::FreeItemIdList(ItemId item) noexcept {
  // The first free removes the entry, so a second free of the same id finds nothing and is
  // recorded.
  if (live_.erase(item) == 0) bad_frees.push_back(item);
}

int FakeFolderBrowser::ShowMessageBox(const Utf16& text, const Utf16& caption, uint32_t style) {
  // 0 is MessageBox's failure result; a box that failed is not recorded as shown.
  if (faults_.Check("MessageBox")) return 0;
  message_boxes.push_back({text, caption, style});
  return 1;  // IDOK
}

FakeFolderBrowser::Step FakeFolderBrowser::Select(FakeShellItem item) {
  return {Step::Kind::Select, std::move(item), {}, 0};
}
FakeFolderBrowser::Step FakeFolderBrowser::Type(Utf16 text) {
  return {Step::Kind::Type, {}, std::move(text), 0};
}
FakeFolderBrowser::Step FakeFolderBrowser::Notify(uint32_t message) {
  return {Step::Kind::Notify, {}, {}, message};
}
FakeFolderBrowser::Step FakeFolderBrowser::Choose(FakeShellItem item) {
  return {Step::Kind::Choose, std::move(item), {}, 0};
}
FakeFolderBrowser::Step FakeFolderBrowser::Cancel() {
  return {Step::Kind::Cancel, {}, {}, 0};
}

}  // namespace vx::os

/*
 * Drives TBrowseForFolderDialog against a fake shell that records each request and plays back
 * queued user actions. A test typically queues steps in shell_.user, calls Execute, then compares
 * the dialog's result properties, the recorded requests and the fake's count of live item lists.
 * Handlers and BrowseCallback run while Execute is still on the stack, so checks of refused calls
 * and of errors leaving a handler sit inside event lambdas. The dialog keeps the chosen item list
 * between runs, which is why the expected number of live lists is 1 after a choice and 0 when
 * nothing was ever chosen. The last test checks how the wizard's main form sets up its own dialog.
 */
#include "winsys/browse_for_folder_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/error.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "wizard/main_form.h"

namespace vx {
namespace {

using os::FakeFolderBrowser;
using os::FakeShellItem;

// The fields are path, display name and image index: choosing this item gives FolderPath C:\Apps,
// DisplayName Apps and ImageIndex 7.
const FakeShellItem kApps{"C:\\Apps", u"Apps", 7};
// The empty path stands for a shell item that has no place in the file system, which lets tests
// tell a changed selection from a changed path.
const FakeShellItem kComputer{"", u"My Computer", 15};

// A window peer that only knows its handle.
class HandlePeer : public ui::Peer {
 public:
  explicit HandlePeer(uintptr_t handle) : handle_(handle) {}
  void Update(ui::Prop) override {}
  uintptr_t WindowHandle() const override { return handle_; }

 private:
  uintptr_t handle_;
};

// Each test gets a fresh fake system, a form without a window and a dialog that the form owns.
class BrowseDialog : public testing::Test {
 protected:
  // What Execute raised, or nothing.
  std::optional<Utf16> ExecuteError() {
    // The result of Execute is dropped, so an empty return means only that no Error was raised; it
    // covers a choice and a cancel alike. Exceptions of other types pass through and fail the
    // test.
    try {
      dialog_->Execute();
    } catch (const Error& e) {
      return e.message();
    }
    return std::nullopt;
  }
  // The shell is left as it was before the dialog ran: nothing leaked, nothing freed twice,
  // the allocator released.
  void ExpectShellClean(size_t kept_lists) {
    // kept_lists is the number of item lists that living dialogs still hold as their selection. A
    // higher count is a leaked root or an earlier choice, a lower one a selection freed too soon.
    EXPECT_EQ(shell_.live_lists(), kept_lists);
    EXPECT_TRUE(shell_.bad_frees.empty());
    EXPECT_EQ(shell_.held_allocators, 0);
  }

  // Members are destroyed in reverse order, so form_ and the dialog it owns go while fake_ still
  // exists. The dialog frees its chosen list through that shell, so fake_ has to stay declared
  // first.
  os::FakeOs fake_;
  FakeFolderBrowser& shell_ = fake_.folder_browser;
  ui::Form form_{"Main"};
  TBrowseForFolderDialog* dialog_ =
      &form_.Make<TBrowseForFolderDialog>("BrowseForFolderDialog", &form_, fake_.os);
};

TEST(SystemFolderCsidl, OrdinalsUpToStartMenuThenSkipsFour) {
  // sfStartMenu gives 0x0B and sfDesktopDir gives 0x10, so the values 0x0C to 0x0F between them
  // are left out. sfCustom has no CSIDL and gives -1.
  const std::pair<TSystemFolder, int> cases[] = {
      {sfDesktop, 0x00},     {sfIE, 0x01},     {sfRecycleBin, 0x0A},   {sfStartMenu, 0x0B},
      {sfDesktopDir, 0x10},  {sfDrives, 0x11}, {sfProgramFiles, 0x26}, {sfCommonAppData, 0x23},
      {sfConnections, 0x31}, {sfCustom, -1}};
  for (const auto& [folder, csidl] : cases)
    EXPECT_EQ(SystemFolderCsidl(folder), csidl) << "folder " << int(folder);
  // Covers the folders the table above does not list: no ordinal below sfCustom may land in the
  // gap.
  for (int f = sfDesktop; f < sfCustom; ++f) {
    int csidl = SystemFolderCsidl(static_cast<TSystemFolder>(f));
    EXPECT_FALSE(csidl >= 0x0C && csidl <= 0x0F) << "folder " << f;
  }
}

TEST_F(BrowseDialog, StartsIdleOnTheDesktopWithNoChoice) {
  EXPECT_EQ(dialog_->SystemFolder(), sfDesktop);
  EXPECT_EQ(dialog_->CustomFolder(), "");
  EXPECT_EQ(dialog_->Title(), u"");
  EXPECT_EQ(dialog_->Options(), 0);
  EXPECT_EQ(dialog_->FolderPath(), "");
  EXPECT_EQ(dialog_->DisplayName(), u"");
  // -1 means no image, since 0 would be a usable index.
  EXPECT_EQ(dialog_->ImageIndex(), -1);
  EXPECT_EQ(dialog_->SelectedItemIDList(), 0u);
  EXPECT_EQ(dialog_->BrowserHWND(), 0u);
  EXPECT_FALSE(dialog_->Executing());
}

// SetOptions stores the given options together with those they depend on, and BrowseFlags then
// turns the stored set into shell flags. For example bfValidate brings in bfEditBox, so 0x0020 and
// 0x0010 give 0x0030.
TEST_F(BrowseDialog, OptionsAddWhatTheyNeed) {
  struct Case {
    TBrowseOptions given, stored;
    uint32_t flags;
  } cases[] = {
      {BrowseOptions({bfNewStyle}), BrowseOptions({bfNewStyle}), 0x0040},
      {BrowseOptions({bfValidate}), BrowseOptions({bfValidate, bfEditBox}), 0x0030},
      {BrowseOptions({bfIncludeURLs}),
       BrowseOptions({bfIncludeURLs, bfNewStyle, bfEditBox, bfIncludeFiles}), 0x40D0},
      {BrowseOptions({bfShareable}), BrowseOptions({bfShareable, bfNewStyle}), 0x8040},
      {BrowseOptions({bfReturnOnlyFSDirs, bfComputer, bfPrinter}),
       BrowseOptions({bfReturnOnlyFSDirs, bfComputer, bfPrinter}), 0x3001},
      {0, 0, 0},
  };
  // The cases share one dialog, so each call must replace the previous options. The closing case
  // of 0 shows that nothing implied earlier stays behind.
  for (const Case& c : cases) {
    dialog_->SetOptions(c.given);
    EXPECT_EQ(dialog_->Options(), c.stored) << "given " << c.given;
    EXPECT_EQ(BrowseFlags(dialog_->Options()), c.flags) << "given " << c.given;
  }
  // Twelve option bits give twelve flag bits: 0xF0FF has the low eight and the top four set, with
  // bits 8 to 11 clear.
  EXPECT_EQ(BrowseFlags(0xFFF), 0xF0FFu);
}

TEST_F(BrowseDialog, CustomFolderTakesOnlyExistingFolders) {
  fake_.files.AddDirectory("C:\\Data\\Root");
  fake_.files.AddFile("C:\\Data\\file.txt", "x");
  dialog_->SetSystemFolder(sfDrives);
  // A missing folder, a file and an empty path are refused without an error, and the system folder
  // chosen before stays in force.
  for (const Ansi& refused : {Ansi("C:\\Missing"), Ansi("C:\\Data\\file.txt"), Ansi("")}) {
    dialog_->SetCustomFolder(refused);
    EXPECT_EQ(dialog_->SystemFolder(), sfDrives) << refused;
    EXPECT_EQ(dialog_->CustomFolder(), "") << refused;
  }
  dialog_->SetCustomFolder("C:\\Data\\Root");
  EXPECT_EQ(dialog_->SystemFolder(), sfCustom);
  EXPECT_EQ(dialog_->CustomFolder(), "C:\\Data\\Root");
  // A refused path does not clear the accepted one either.
  dialog_->SetCustomFolder("C:\\Missing");
  EXPECT_EQ(dialog_->CustomFolder(), "C:\\Data\\Root");

  // Selecting sfCustom keeps the stored path, while moving to sfPersonal drops it.
  dialog_->SetSystemFolder(sfCustom);
  EXPECT_EQ(dialog_->CustomFolder(), "C:\\Data\\Root");
  dialog_->SetSystemFolder(sfPersonal);
  EXPECT_EQ(dialog_->SystemFolder(), sfPersonal);
  EXPECT_EQ(dialog_->CustomFolder(), "");
}

TEST_F(BrowseDialog, SettersAreRefusedWhileExecuting) {
  // The folder must exist, so that the error below can come only from the running dialog and not
  // from the check of the path.
  fake_.files.AddDirectory("C:\\Data");
  dialog_->SetTitle(u"Pick");
  dialog_->SetOptions(BrowseOptions({bfNewStyle}));
  struct Attempt {
    std::function<void()> set;
    const char16_t* message;
  };
  const std::vector<Attempt> attempts = {
      {[&] { dialog_->SetSystemFolder(sfDrives); }, u"Can't change folder during Execute!"},
      {[&] { dialog_->SetCustomFolder("C:\\Data"); }, u"Can't change folder during Execute!"},
      {[&] { dialog_->SetTitle(u"Other"); }, u"Can't change title during Execute!"},
      {[&] { dialog_->SetOptions(BrowseOptions({bfEditBox})); },
       u"Can't change options during Execute!"},
  };
  std::vector<Utf16> raised;
  dialog_->OnInitialized = [&](TBrowseForFolderDialog& sender, os::WindowHandle) {
    EXPECT_TRUE(sender.Executing());
    for (const Attempt& a : attempts) {
      // Each error is caught inside the handler, because one that escaped would close the dialog
      // before the remaining setters were tried. The "(none)" entry keeps raised in step with
      // attempts when a setter does not refuse.
      try {
        a.set();
        raised.push_back(u"(none)");
      } catch (const Error& e) {
        raised.push_back(e.message());
      }
    }
  };
  // No user action is queued, so the dialog ends without a choice and Execute returns false.
  EXPECT_FALSE(dialog_->Execute());
  ASSERT_EQ(raised.size(), attempts.size());
  for (size_t i = 0; i < attempts.size(); ++i) EXPECT_EQ(raised[i], attempts[i].message);
  // The refused setters must also have left the old values alone, not just raised.
  EXPECT_EQ(dialog_->SystemFolder(), sfDesktop);
  EXPECT_EQ(dialog_->CustomFolder(), "");
  EXPECT_EQ(dialog_->Title(), u"Pick");
  EXPECT_EQ(dialog_->Options(), BrowseOptions({bfNewStyle}));
  EXPECT_FALSE(dialog_->Executing());
  // Idle again: the setters work.
  dialog_->SetTitle(u"Other");
  EXPECT_EQ(dialog_->Title(), u"Other");
}

TEST_F(BrowseDialog, ExecuteInsideExecuteIsRefused) {
  std::optional<Utf16> inner;
  int calls = 0;
  dialog_->OnInitialized = [&](TBrowseForFolderDialog&, os::WindowHandle) {
    // ExecuteError catches the refusal within the handler, which lets the outer dialog carry on to
    // the queued choice.
    if (++calls == 1) inner = ExecuteError();  // once: a second dialog would notify again
  };
  shell_.user = {FakeFolderBrowser::Choose(kApps)};
  EXPECT_TRUE(dialog_->Execute());
  // An empty inner would compare unequal here, so this also fails if the nested call was let
  // through.
  EXPECT_EQ(inner, u"Dialog is already executing");
  EXPECT_EQ(shell_.requests.size(), 1u);
  EXPECT_FALSE(dialog_->Executing());
  ExpectShellClean(1);
}

TEST_F(BrowseDialog, ChoosingAFolderShowsTheDesktopTreeAndReturnsThePath) {
  // The owner window comes from the peer of the form that owns the dialog, hence 0x4242 in the
  // request.
  form_.AttachPeer(std::make_unique<HandlePeer>(0x4242));
  dialog_->SetOptions(BrowseOptions({bfNewStyle}));
  dialog_->SetTitle(u"Select where to install Vexora.\r\n\r\nКаталог");
  shell_.user = {FakeFolderBrowser::Choose(kApps)};

  EXPECT_TRUE(dialog_->Execute());
  ASSERT_EQ(shell_.requests.size(), 1u);
  const auto& request = shell_.requests[0];
  EXPECT_EQ(request.flags, 0x0040u);
  EXPECT_EQ(request.owner, 0x4242u);
  // Key 0 is the CSIDL of sfDesktop, the default root.
  EXPECT_EQ(request.root, shell_.special_folders.at(0));
  EXPECT_EQ(request.title, u"Select where to install Vexora.\r\n\r\nКаталог");
  EXPECT_EQ(dialog_->FolderPath(), "C:\\Apps");
  EXPECT_EQ(dialog_->DisplayName(), u"Apps");
  EXPECT_EQ(dialog_->ImageIndex(), 7);
  EXPECT_EQ(shell_.ItemOf(dialog_->SelectedItemIDList()), kApps);
  EXPECT_FALSE(dialog_->Executing());
  ExpectShellClean(1);  // the root is freed, the choice kept
}

TEST_F(BrowseDialog, OwnerWithoutAWindowGivesNoOwnerWindow) {
  // The peer has a handle, 0x99, but its component is not a windowed control, so that handle must
  // not turn up as the owner.
  auto& holder = form_.Make<ui::Component>("Holder", &form_);
  holder.AttachPeer(std::make_unique<HandlePeer>(0x99));  // a component is no windowed control
  auto& inner = form_.Make<TBrowseForFolderDialog>("Inner", &holder, fake_.os);
  inner.Execute();
  dialog_->Execute();  // the form has no window (no peer) yet
  ASSERT_EQ(shell_.requests.size(), 2u);
  EXPECT_EQ(shell_.requests[0].owner, 0u);
  EXPECT_EQ(shell_.requests[1].owner, 0u);
}

TEST_F(BrowseDialog, ALongTitleIsCutToTheBuffer) {
  Utf16 title(1200, u'x');
  // Index 999 is the 1000th character. Finding y at the end of a title of 1000 shows that the
  // first 1000 characters are kept and none is lost to a terminator.
  title[999] = u'y';
  dialog_->SetTitle(title);
  EXPECT_EQ(dialog_->Title(), title);  // the property keeps it all
  dialog_->Execute();
  ASSERT_EQ(shell_.requests.size(), 1u);
  EXPECT_EQ(shell_.requests[0].title.size(), 1000u);
  EXPECT_EQ(shell_.requests[0].title.back(), u'y');
}

TEST_F(BrowseDialog, LaterChoicesReplaceTheListAndKeepThePathOfItemsWithoutOne) {
  shell_.user = {FakeFolderBrowser::Choose(kComputer)};
  EXPECT_TRUE(dialog_->Execute());
  EXPECT_EQ(dialog_->FolderPath(), "");  // nothing chosen with a path yet
  EXPECT_EQ(dialog_->DisplayName(), u"My Computer");

  shell_.user = {FakeFolderBrowser::Choose(kApps)};
  EXPECT_TRUE(dialog_->Execute());
  EXPECT_EQ(dialog_->FolderPath(), "C:\\Apps");

  shell_.user = {FakeFolderBrowser::Choose(kComputer)};
  EXPECT_TRUE(dialog_->Execute());
  // This item has no path, so FolderPath still holds the one from the previous choice while name,
  // image and list move on. After such a choice FolderPath and DisplayName describe different
  // items.
  EXPECT_EQ(dialog_->FolderPath(), "C:\\Apps");
  EXPECT_EQ(dialog_->DisplayName(), u"My Computer");
  EXPECT_EQ(dialog_->ImageIndex(), 15);
  EXPECT_EQ(shell_.ItemOf(dialog_->SelectedItemIDList()), kComputer);
  ExpectShellClean(1);  // each earlier choice was freed once
}

TEST_F(BrowseDialog, CancellingChangesNoResult) {
  shell_.user = {FakeFolderBrowser::Choose(kApps)};
  ASSERT_TRUE(dialog_->Execute());
  const os::ItemId chosen = dialog_->SelectedItemIDList();

  // The selection moves to another item before the cancel, which shows that results are taken from
  // a confirmed choice and not from selection changes.
  shell_.user = {FakeFolderBrowser::Select(kComputer), FakeFolderBrowser::Cancel()};
  EXPECT_FALSE(dialog_->Execute());
  EXPECT_EQ(dialog_->FolderPath(), "C:\\Apps");
  EXPECT_EQ(dialog_->DisplayName(), u"Apps");
  EXPECT_EQ(dialog_->ImageIndex(), 7);
  EXPECT_EQ(dialog_->SelectedItemIDList(), chosen);
  // The kept list must still resolve to its item; an unchanged id alone would not show that it was
  // not freed.
  EXPECT_EQ(shell_.ItemOf(chosen), kApps);
  ExpectShellClean(1);
}

TEST_F(BrowseDialog, ARootTheShellCannotLocateRaises) {
  // The directory exists, so SetCustomFolder accepts it, but it is not registered with
  // AddParsablePath, so the shell cannot turn it into an item list.
  fake_.files.AddDirectory("C:\\Unparsable");
  struct Case {
    std::function<void()> set_root;
  } cases[] = {
      {[&] { dialog_->SetSystemFolder(sfIE); }},  // a CSIDL this machine lacks
      {[&] { dialog_->SetCustomFolder("C:\\Unparsable"); }},
  };
  for (const Case& c : cases) {
    c.set_root();
    EXPECT_EQ(ExecuteError(), u"The specified folder does not exists!");
    EXPECT_FALSE(dialog_->Executing());
  }
  // The desktop normally resolves, so here the failure comes from the shell call itself. Its
  // access-denied code is not reported: the caller sees the same fixed message.
  fake_.faults.FailCall("SHGetSpecialFolderLocation", os::kErrorAccessDenied);
  dialog_->SetSystemFolder(sfDesktop);
  EXPECT_EQ(ExecuteError(), u"The specified folder does not exists!");
  // The root is located before the dialog opens, so a failure leaves no request behind.
  EXPECT_TRUE(shell_.requests.empty());
  ExpectShellClean(0);
}

TEST_F(BrowseDialog, ACustomRootIsParsedFromItsPath) {
  fake_.files.AddDirectory("C:\\Data\\Root");
  // Both registrations are needed: the directory satisfies the setter, the parsable path lets
  // Execute build the root.
  shell_.AddParsablePath("C:\\Data\\Root");
  dialog_->SetCustomFolder("C:\\Data\\Root");
  ASSERT_EQ(dialog_->SystemFolder(), sfCustom);
  shell_.user = {FakeFolderBrowser::Choose(kApps)};
  EXPECT_TRUE(dialog_->Execute());
  ASSERT_EQ(shell_.requests.size(), 1u);
  ASSERT_TRUE(shell_.requests[0].root.has_value());
  EXPECT_EQ(shell_.requests[0].root->path, "C:\\Data\\Root");
  ExpectShellClean(1);
}

TEST_F(BrowseDialog, AnAllocatorThatCannotBeHadRaisesTheSystemsMessage) {
  // Unlike a root that cannot be located, this failure is reported with the system's own text for
  // the error code.
  fake_.system.messages[os::kErrorNotEnoughMemory] = "Not enough memory.";
  fake_.faults.FailCall("SHGetMalloc", os::kErrorNotEnoughMemory);
  EXPECT_EQ(ExecuteError(), u"Not enough memory.");
  EXPECT_FALSE(dialog_->Executing());
  EXPECT_TRUE(shell_.requests.empty());
  ExpectShellClean(0);
}

TEST_F(BrowseDialog, EventsSeeTheDialogAndItsSelections) {
  std::vector<std::string> seen;
  dialog_->OnInitialized = [&](TBrowseForFolderDialog& sender, os::WindowHandle hwnd) {
    EXPECT_EQ(&sender, dialog_);
    seen.push_back("initialized " + std::to_string(hwnd));
  };
  dialog_->OnSelectionChanged = [&](TBrowseForFolderDialog& sender, os::WindowHandle hwnd,
                                    os::ItemId item, const Ansi& path) {
    EXPECT_EQ(&sender, dialog_);
    EXPECT_EQ(sender.BrowserHWND(), hwnd);
    // The item is looked up during the event, while its list is still valid.
    auto shown = shell_.ItemOf(item);
    seen.push_back("selected " + std::to_string(hwnd) + " " +
                   (shown ? Utf16ToUtf8(shown->display_name) : "?") + " [" + path + "]");
  };
  shell_.next_dialog = 0x700;
  // Only the Select steps should reach OnSelectionChanged; the notification numbered 5 and the
  // cancel add no entry to seen.
  shell_.user = {FakeFolderBrowser::Select(kApps), FakeFolderBrowser::Notify(5),
                 FakeFolderBrowser::Select(kComputer), FakeFolderBrowser::Cancel()};
  EXPECT_FALSE(dialog_->Execute());
  // 1792 is 0x700 in decimal. The empty brackets are the path of an item that has none.
  EXPECT_EQ(seen, (std::vector<std::string>{"initialized 1792", "selected 1792 Apps [C:\\Apps]",
                                            "selected 1792 My Computer []"}));
  // The window handle is still readable after the dialog has closed.
  EXPECT_EQ(dialog_->BrowserHWND(), 0x700u);
  ExpectShellClean(0);
}

// Events are passed straight to BrowseCallback, without Execute, to check its return values: 0 for
// ordinary events, and 1 for a failed validation, which keeps the dialog open.
TEST_F(BrowseDialog, TheCallbackAnswersTheDialog) {
  dialog_->SetOptions(BrowseOptions({bfValidate}));
  shell_.next_dialog = 0x800;
  const os::BrowseEvent other{0x800, 5, 0, {}};
  // Even a message the dialog does not handle updates BrowserHWND from the event.
  EXPECT_EQ(dialog_->BrowseCallback(other), 0);
  EXPECT_EQ(dialog_->BrowserHWND(), 0x800u);
  EXPECT_EQ(dialog_->BrowseCallback({0x801, os::kBffmInitialized, 0, {}}), 0);
  EXPECT_EQ(dialog_->BrowseCallback({0x802, os::kBffmValidateFailed, 0, u"zz"}), 1);
  EXPECT_EQ(dialog_->BrowserHWND(), 0x802u);
}

TEST_F(BrowseDialog, AnInvalidNameWithoutHandlerIsShownAndTheDialogStays) {
  dialog_->SetOptions(BrowseOptions({bfValidate}));
  // The non-ASCII letter checks that the typed name reaches the message unchanged.
  shell_.user = {FakeFolderBrowser::Type(u"Nowhere\u00e9"), FakeFolderBrowser::Choose(kApps)};
  EXPECT_TRUE(dialog_->Execute());
  ASSERT_EQ(shell_.message_boxes.size(), 1u);
  EXPECT_EQ(shell_.message_boxes[0].text, u"The user input(Nowhere\u00e9) is not valid!");
  EXPECT_EQ(shell_.message_boxes[0].caption, u"Error");
  // 0x10 is the error icon with a single OK button.
  EXPECT_EQ(shell_.message_boxes[0].style, 0x10u);
  EXPECT_EQ(dialog_->FolderPath(), "C:\\Apps");
}

TEST_F(BrowseDialog, TheValidateHandlerDecidesWhetherTheDialogStays) {
  dialog_->SetOptions(BrowseOptions({bfValidate}));
  std::vector<Utf16> names;
  bool keep = true;
  dialog_->OnValidateFailed = [&](TBrowseForFolderDialog&, os::WindowHandle, const Utf16& name,
                                  bool& keep_executing) {
    // The flag arrives as true, so a handler that does not touch it keeps the dialog open, as when
    // there is no handler.
    EXPECT_TRUE(keep_executing);
    names.push_back(name);
    keep_executing = keep;
  };
  shell_.user = {FakeFolderBrowser::Type(u"a"), FakeFolderBrowser::Choose(kApps)};
  EXPECT_TRUE(dialog_->Execute());  // kept open: the user chose afterwards

  keep = false;
  // The queued choice must not take effect, so DisplayName below stays at Apps from the first run.
  shell_.user = {FakeFolderBrowser::Type(u"b"), FakeFolderBrowser::Choose(kComputer)};
  EXPECT_FALSE(dialog_->Execute());  // closed at the typed name
  EXPECT_EQ(names, (std::vector<Utf16>{u"a", u"b"}));
  EXPECT_EQ(dialog_->DisplayName(), u"Apps");
  // A handler replaces the built-in message box in both outcomes.
  EXPECT_TRUE(shell_.message_boxes.empty());
}

TEST_F(BrowseDialog, AnExceptionFromAHandlerClosesTheDialogAndLeavesExecute) {
  // An earlier successful choice gives the failing run results that it must leave intact.
  shell_.user = {FakeFolderBrowser::Choose(kApps)};
  ASSERT_TRUE(dialog_->Execute());
  // The error is thrown inside the shell's callback, and Execute must hand it to its caller only
  // once the dialog has closed and its root and allocator are released.
  dialog_->OnSelectionChanged = [&](TBrowseForFolderDialog&, os::WindowHandle, os::ItemId,
                                    const Ansi&) { throw Error(u"handler failed"); };
  shell_.user = {FakeFolderBrowser::Select(kComputer), FakeFolderBrowser::Choose(kComputer)};
  EXPECT_EQ(ExecuteError(), u"handler failed");
  EXPECT_FALSE(dialog_->Executing());
  EXPECT_EQ(dialog_->DisplayName(), u"Apps");
  EXPECT_EQ(shell_.user.size(), 1u);  // the dialog closed before the user could choose
  ExpectShellClean(1);
}

TEST_F(BrowseDialog, DestructionFreesTheChosenList) {
  shell_.user = {FakeFolderBrowser::Choose(kApps)};
  ASSERT_TRUE(dialog_->Execute());
  ASSERT_EQ(shell_.live_lists(), 1u);
  {
    // The inner form owns the second dialog, so leaving the block destroys both. The count then
    // falls from 2 to 1, which shows that only the second dialog's list was freed.
    ui::Form other("Other");
    auto& second = other.Make<TBrowseForFolderDialog>("Second", &other, fake_.os);
    shell_.user = {FakeFolderBrowser::Choose(kComputer)};
    ASSERT_TRUE(second.Execute());
    EXPECT_EQ(shell_.live_lists(), 2u);
  }
  ExpectShellClean(1);
}

TEST(WizardBrowseDialog, IsTheFormsDesktopRootedNewStyleDialog) {
  // The order of these locals matters: they are destroyed in reverse, so the form goes before the
  // app, the catalogue and the fake system it was built with.
  os::FakeOs fake;
  lang::TLanguageCatalogue languages{fake.os};
  lang::ScopedTranslationManager process_wide{languages};
  test::HeadlessApp app;
  TMain main(fake.os, app);
  ASSERT_NE(main.BrowseForFolderDialog, nullptr);
  // The public member and the component found by name must be the same object.
  EXPECT_EQ(main.FindComponent("BrowseForFolderDialog"), main.BrowseForFolderDialog);
  EXPECT_EQ(main.BrowseForFolderDialog->parent(), &main);
  EXPECT_EQ(main.BrowseForFolderDialog->SystemFolder(), sfDesktop);
  EXPECT_EQ(main.BrowseForFolderDialog->Options(), BrowseOptions({bfNewStyle}));
}

}  // namespace
}  // namespace vx

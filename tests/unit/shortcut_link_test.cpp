/*
 * Runs TShortcutLink on a fake operating system and checks the link data that a save leaves there,
 * not just what the getters return. The fixture prepares one folder and one link object, and its
 * Write helper names the file, creates the shortcut and reads the saved record back. Property
 * values stay in the link object between saves, so a test can write several files in turn and see
 * what carries over. Failures are injected by call name, and two kinds are kept apart: a save that
 * fails and a link object that cannot be had. The last test covers GetSpecialFolderPath, whose
 * result depends on the code page.
 */
#include "winsys/shortcut_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "winsys/special_folder.h"
#include "os/fake/fake_os.h"

namespace vx {
namespace {

constexpr const char* kFolder = "C:\\Users\\user\\Start Menu\\Programs\\Vexora Suite";

class ShortcutLink : public testing::Test {
 protected:
  // The folder has to exist before any save: a shortcut in a missing folder raises EShortcutError.
  ShortcutLink() { fake_.files.AddDirectory(kFolder); }

  // Writes `file` (in kFolder) with the properties as they stand and reads it back.
  os::ShellLinkData Write(const char* file) {
    const Ansi path = Ansi(kFolder) + "\\" + file;
    link_.SetShortcutFile(path);
    link_.CreateShortcut();
    std::optional<os::ShellLinkData> saved = fake_.links.Read(path);
    EXPECT_TRUE(saved.has_value()) << path;
    // A missing file has already failed the expectation above. The default record lets the
    // caller's comparisons run on instead of reading an empty optional.
    return saved.value_or(os::ShellLinkData{});
  }

  // The order matters: link_ is built from both form_ and fake_, and fake_, declared first, is
  // destroyed last.
  os::FakeOs fake_;
  ui::Form form_{"Main"};
  TShortcutLink& link_ = form_.Make<TShortcutLink>("ShortcutLink", &form_, fake_.os);
};

// The low byte of the written word is the kept character and the high byte is 6 whenever there is
// a key: "ab" keeps "A", which is 0x41, and gives 0x0641. The first character alone decides, so
// "\x01x" counts as no key although an x follows. No key reads back as a space and is written as
// 0.
TEST_F(ShortcutLink, HotKeyKeepsOneUpperCaseCharacterOrASpace) {
  const struct {
    Ansi set;
    Ansi read;
    uint16_t written;
  } cases[] = {
      {"a", "A", 0x0641},
      {"ab", "A", 0x0641},
      {"Z", "Z", 0x065A},
      {"7", "7", 0x0637},
      {"", " ", 0},
      {" ", " ", 0},
      {"\t", " ", 0},
      {"\x01x", " ", 0},
      // Letters beyond ASCII stay as they are, and are keys like any other.
      {"\xE4", "\xE4", 0x06E4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("HotKey set to \"" + c.set + "\"");
    // The cases share one link object, so setting "" after "7" also shows that an earlier key is
    // cleared.
    link_.SetHotKey(c.set);
    EXPECT_EQ(link_.HotKey(), c.read);
    EXPECT_EQ(Write("Key.lnk").hot_key, c.written);
  }
}

// The numbers are Windows show commands. A normal window is stored as 9, SW_RESTORE, and not as 1,
// SW_SHOWNORMAL.
TEST_F(ShortcutLink, ShowCmdIsStoredAsTheShellsShowCommand) {
  const struct {
    TShowCmd set;
    int written;
  } cases[] = {{scShowMaximized, 3}, {scShowMinimized, 7}, {scShowNormal, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    link_.SetShowCmd(c.set);
    EXPECT_EQ(link_.ShowCmd(), c.set);
    EXPECT_EQ(Write("Show.lnk").show_command, c.written);
  }
}

TEST_F(ShortcutLink, NewInstanceWritesANormalWindowWithoutHotKey) {
  EXPECT_EQ(link_.HotKey(), " ");
  EXPECT_EQ(link_.ShowCmd(), scShowNormal);
  EXPECT_EQ(link_.IconNumber(), 0);
  // Only the target is set, so the other fields checked below hold what a new object starts with.
  link_.SetTarget("C:\\Vexora\\Vexora.exe");
  const os::ShellLinkData saved = Write("Vexora.lnk");
  EXPECT_EQ(saved.show_command, 9);
  EXPECT_EQ(saved.hot_key, 0);
  EXPECT_EQ(saved.path, "C:\\Vexora\\Vexora.exe");
  EXPECT_EQ(saved.working_directory, "");
  EXPECT_EQ(saved.arguments, "");
  EXPECT_EQ(saved.description, "");
  EXPECT_EQ(saved.icon_location, "");
  EXPECT_EQ(saved.icon_index, 0);
}

TEST_F(ShortcutLink, EveryPropertyReachesItsSetterAndIsKeptForTheNextShortcut) {
  link_.SetTarget("C:\\Vexora Administration\\VexoraAdmin.exe");
  link_.SetWorkingDir("C:\\Vexora Administration\\");
  link_.SetArguments("-config \"a b\"");
  link_.SetDescription("Administration program for Vexora");
  link_.SetIconLocation("C:\\Vexora\\Vexora.exe");
  // The largest 16-bit value has to come back as 65535; a signed 16-bit step on the way would turn
  // it into -1.
  link_.SetIconNumber(65535);
  link_.SetShowCmd(scShowMinimized);
  const os::ShellLinkData first = Write("First.lnk");
  EXPECT_EQ(first.path, "C:\\Vexora Administration\\VexoraAdmin.exe");
  EXPECT_EQ(first.working_directory, "C:\\Vexora Administration\\");
  EXPECT_EQ(first.arguments, "-config \"a b\"");
  EXPECT_EQ(first.description, "Administration program for Vexora");
  EXPECT_EQ(first.icon_location, "C:\\Vexora\\Vexora.exe");
  EXPECT_EQ(first.icon_index, 65535);
  EXPECT_EQ(first.show_command, 7);

  // Only the target changes: everything else carries over, the description too.
  link_.SetTarget("C:\\Vexora Administration\\Uninstall.exe");
  const os::ShellLinkData second = Write("Second.lnk");
  EXPECT_EQ(second.path, "C:\\Vexora Administration\\Uninstall.exe");
  EXPECT_EQ(second.description, "Administration program for Vexora");
  EXPECT_EQ(second.icon_index, 65535);
  EXPECT_EQ(second.show_command, 7);
  // Reading the first file again shows that the second save wrote a file of its own and left this
  // one alone.
  EXPECT_EQ(fake_.links.Read(Ansi(kFolder) + "\\First.lnk")->path,
            "C:\\Vexora Administration\\VexoraAdmin.exe");
}

TEST_F(ShortcutLink, AShortcutThatCannotBeSavedRaisesTheShortcutError) {
  const Ansi held = Ansi(kFolder) + "\\Held.lnk";
  fake_.files.AddFile(held, "old");
  fake_.files.Hold(held, os::kErrorSharingViolation);
  const struct {
    const char* why;
    Ansi file;
  } cases[] = {
      {"missing folder", "C:\\No Such Folder\\Vexora.lnk"},
      {"file held by another program", held},
      {"a folder in the way", kFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    link_.SetShortcutFile(c.file);
    try {
      link_.CreateShortcut();
      // Reached only when CreateShortcut returns normally. It records a failure without throwing,
      // so the handler below cannot swallow it.
      ADD_FAILURE() << "no error";
    } catch (const EShortcutError& e) {
      EXPECT_EQ(e.message(), u"Unable to create .lnk file");
    }
  }
  // A failed save creates no folder on the way and leaves the content of the held file as it was.
  EXPECT_FALSE(fake_.files.DirectoryExists("C:\\No Such Folder"));
  EXPECT_EQ(fake_.files.Text(held), "old");
}

TEST_F(ShortcutLink, OneLinkObjectServesTheSavesUntilOneFails) {
  // Counts over the whole call log each time, so the result is a running total: 1 after two saves,
  // 2 once a new object was needed.
  auto objects_made = [this] {
    const std::vector<std::string>& calls = fake_.faults.calls();
    return std::count(calls.begin(), calls.end(), "CoCreateInstance");
  };
  Write("First.lnk");
  Write("Second.lnk");
  EXPECT_EQ(objects_made(), 1);
  // A save that fails gives the object up: the next shortcut gets a new one.
  fake_.faults.FailCall("IPersistFile::Save", 5);  // ERROR_ACCESS_DENIED
  link_.SetShortcutFile(Ansi(kFolder) + "\\Third.lnk");
  EXPECT_THROW(link_.CreateShortcut(), EShortcutError);
  Write("Fourth.lnk");
  EXPECT_EQ(objects_made(), 2);
}

TEST_F(ShortcutLink, NoLinkObjectRaisesTheSystemsComError) {
  constexpr os::ErrorCode kClassNotRegistered = 0x80040154;
  link_.SetShortcutFile(Ansi(kFolder) + "\\Vexora.lnk");
  const struct {
    const char* call;
    const char* system_text;  // nullptr: the system has none
    Utf16 message;
  } cases[] = {
      {"CoCreateInstance", "Class not registered", u"Class not registered"},
      {"CoCreateInstance", nullptr, u"COM error 0x80040154"},
      {"QueryInterface(IShellLinkA)", "Class not registered", u"Class not registered"},
      {"QueryInterface(IPersistFile)", "Class not registered", u"Class not registered"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    // Without this the text set by the first row would still be there in the second, which needs a
    // system that has none and expects the code in the message.
    fake_.system.messages.erase(kClassNotRegistered);
    if (c.system_text) fake_.system.messages[kClassNotRegistered] = c.system_text;
    fake_.faults.FailCall(c.call, kClassNotRegistered);
    try {
      link_.CreateShortcut();
      ADD_FAILURE() << "no error";
    } catch (const EShortcutError&) {
      ADD_FAILURE() << "a COM failure is not a failed save";
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    EXPECT_FALSE(fake_.files.FileExists(link_.ShortcutFile()));
  }
}

TEST_F(ShortcutLink, FoldersAreTheShellsPathsAsItGivesThem) {
  fake_.shell.folders[os::kCsidlDesktopDirectory] = "D:\\Desktop";
  fake_.shell.folders[os::kCsidlPrograms] = "D:\\Programs";
  // A root keeps its backslash and "D:\\Desktop" gets none, unlike the results of
  // GetSpecialFolderPath. With no folder known the result is empty, and nothing is raised.
  fake_.shell.folders[os::kCsidlStartup] = "D:\\";
  EXPECT_EQ(link_.DesktopFolder(), "D:\\Desktop");
  EXPECT_EQ(link_.ProgramsFolder(), "D:\\Programs");
  EXPECT_EQ(link_.StartupFolder(), "D:\\");
  fake_.shell.folders.clear();
  EXPECT_EQ(link_.DesktopFolder(), "");
  EXPECT_EQ(link_.ProgramsFolder(), "");
  EXPECT_EQ(link_.StartupFolder(), "");
}

TEST(SpecialFolderPath, EndsInExactlyOneBackslash) {
  const struct {
    unsigned code_page;
    Ansi shell;
    Ansi result;
  } cases[] = {
      {1252, "C:\\Program Files", "C:\\Program Files\\"},
      {1252, "C:\\", "C:\\"},
      {1252, "", "\\"},
      // 0x83 0x5C is one Shift JIS character whose second byte happens to be 0x5C.
      {932, "C:\\\x83\x5C", "C:\\\x83\x5C\\"},
      {932, "C:\\\x83\x5C\\", "C:\\\x83\x5C\\"},
      {932, "C:\\a\x5C", "C:\\a\x5C"},
      // In Windows-1252 the same bytes are two characters, the second a backslash.
      {1252, "C:\\\x83\x5C", "C:\\\x83\x5C"},
  };
  // The last byte alone cannot decide. In code page 932 the pair 0x83 0x5C is one character, so a
  // backslash is added, while the 0x5C after a plain "a" is a real backslash and gets no second
  // one.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code_page) + " \"" + c.shell + "\"");
    os::FakeOs fake;
    fake.locale.ansi_code_page = c.code_page;
    fake.shell.folders = {{os::kCsidlProgramFiles, c.shell}};
    EXPECT_EQ(GetSpecialFolderPath(fake.os, os::kCsidlProgramFiles), c.result);
  }
}

}  // namespace
}  // namespace vx

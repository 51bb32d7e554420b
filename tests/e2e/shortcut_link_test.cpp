// The shortcut writer with the real shell: the .lnk files it saves are read back by their
// published layout, not through the shell's link object that wrote them.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "driver.h"
#include "lnk_reader.h"

namespace vx::e2e {
namespace {

namespace fs = std::filesystem;

std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
    throw DriverError("no shell folder " + std::to_string(csidl));
  return path;
}

// One step of the host's command line, quoted as CommandLineToArgvW reads it back: backslashes
// before a quote (also the closing one) doubled, each quote escaped.
std::wstring Arg(const std::wstring& name, const std::wstring& value) {
  // The quote opens before the name, so name and value reach the host as one argument even when
  // the value has spaces.
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : name + L"=" + value) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Two before a quote
    // become five and the quote stays literal; two before a letter stay two. The value -x "a b"
    // becomes "arguments=-x \"a b\"".
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // A folder ending in one backslash gets two here; with one, the closing quote would be read as
  // part of the value and the next step would join it.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\" ";
}

class ShortcutLinkHost : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart. Tests of one process share
    // the name, hence the removal before each one.
    folder_ =
        fs::temp_directory_path() / ("VexoraShortcuts" + std::to_string(GetCurrentProcessId()));
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    fs::create_directories(folder_);
    // A target that exists, as the run's targets do once their files are copied.
    std::ofstream(folder_ / "Vexora.exe", std::ios::binary) << "MZ";
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a file still held open cannot make the
    // cleanup fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::wstring Path(const std::wstring& name) const { return (folder_ / name).wstring(); }

  // Runs the host with `steps`; its exit code, with its report lines in report_.
  DWORD RunHost(const std::wstring& steps) {
    const std::wstring report = Path(L"report.txt");
    Program host(RequiredEnv(L"VX_HOSTS_DIR") + L"\\shortcut_host.exe",
                 L"\"" + report + L"\" " + steps, folder_.wstring());
    const std::optional<DWORD> code = host.WaitForExit();
    EXPECT_TRUE(code.has_value()) << "the host did not end";
    // A test may run the host twice; without this the second report would follow the lines of the
    // first.
    report_.clear();
    // Braces are needed: with parentheses this would declare a function. If the host wrote no
    // report, the loop reads nothing and report_ stays empty.
    std::ifstream in{fs::path(report)};
    for (std::string line; std::getline(in, line);) report_.push_back(line);
    // A host that did not end gives a code that matches none of the expected 0, 1 and 2.
    return code.value_or(0xFFFFFFFF);
  }

  fs::path folder_;
  std::vector<std::string> report_;
};

TEST_F(ShortcutLinkHost, WritesEveryPropertyAndCarriesThemToTheNextShortcut) {
  const std::wstring target = Path(L"Vexora.exe");
  // The trailing backslash passes through the doubling at the end of Arg and must come back from
  // the shortcut as a single one.
  const std::wstring work = folder_.wstring() + L"\\";
  const std::wstring icon = L"C:\\windows\\system32\\shell32.dll";
  const std::wstring steps =
      Arg(L"file", Path(L"Normal.lnk")) + Arg(L"target", target) + Arg(L"workdir", work) +
      Arg(L"description", L"Administration program for Vexora") + Arg(L"arguments", L"-x \"a b\"") +
      Arg(L"icon", icon) + L"iconnumber=3 hotkey=a create " +
      // Only the file, the window state and the hot key change from here on.
      Arg(L"file", Path(L"Minimized.lnk")) + L"show=min hotkey= create " +
      Arg(L"file", Path(L"Maximized.lnk")) + L"show=max " + Arg(L"hotkey", L" ") + L"create";
  ASSERT_EQ(RunHost(steps), 0u) << testing::PrintToString(report_);
  // The letter a is reported as A, and both an empty hot key and a blank one are reported as a
  // blank.
  EXPECT_EQ(report_, (std::vector<std::string>{"hotkey=A", "hotkey= ", "hotkey= "}));

  const struct {
    const wchar_t* file;
    uint32_t show_command;
    // The low byte is the virtual key and the high byte the modifiers: 0x41 is A, and 0x06 is Ctrl
    // (0x02) with Alt (0x04).
    uint16_t hot_key;
  } cases[] = {
      {L"Normal.lnk", 9, 0x0641},  // SW_RESTORE; Ctrl+Alt+A
      {L"Minimized.lnk", 7, 0},    // SW_SHOWMINNOACTIVE
      {L"Maximized.lnk", 3, 0},    // SW_SHOWMAXIMIZED
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.file));
    const LnkFile lnk = ReadLnk(Path(c.file));
    EXPECT_EQ(lnk.show_command, c.show_command);
    EXPECT_EQ(lnk.hot_key, c.hot_key);
    // Windows paths do not depend on case, so a difference in case alone is no failure.
    EXPECT_TRUE(_wcsicmp(lnk.local_base_path.c_str(), target.c_str()) == 0)
        << Narrow(lnk.local_base_path);
    // A text missing from the file turns into (none), which differs from each expected text and
    // shows in the failure message.
    EXPECT_EQ(lnk.working_dir.value_or(L"(none)"), work);
    EXPECT_EQ(lnk.description.value_or(L"(none)"), L"Administration program for Vexora");
    EXPECT_EQ(lnk.arguments.value_or(L"(none)"), L"-x \"a b\"");
    EXPECT_EQ(lnk.icon_location.value_or(L"(none)"), icon);
    EXPECT_EQ(lnk.icon_index, 3);
  }
}

// A shortcut that sets nothing but its target: a normal window, no hot key, icon or texts.
void ExpectNothingButTheTarget(const LnkFile& lnk) {
  EXPECT_EQ(lnk.show_command, 9u);
  EXPECT_EQ(lnk.hot_key, 0);
  EXPECT_EQ(lnk.icon_index, 0);
  // An absent text and an empty one both count as not set.
  EXPECT_EQ(lnk.working_dir.value_or(L""), L"");
  EXPECT_EQ(lnk.description.value_or(L""), L"");
  EXPECT_EQ(lnk.arguments.value_or(L""), L"");
  EXPECT_EQ(lnk.icon_location.value_or(L""), L"");
}

TEST_F(ShortcutLinkHost, ANewWriterGivesANormalWindowAndNoHotKeyOrIcon) {
  ASSERT_EQ(
      RunHost(Arg(L"file", Path(L"Plain.lnk")) + Arg(L"target", Path(L"Vexora.exe")) + L"create"),
      0u);
  ExpectNothingButTheTarget(ReadLnk(Path(L"Plain.lnk")));
}

// The target is the one property not given again; the others are replaced by an empty value, 0 or
// normal before the second create, so any value left over would show in Cleared.lnk.
TEST_F(ShortcutLinkHost, AShortcutWithPropertiesClearedKeepsNothingOfTheOneBefore) {
  const std::wstring steps =
      Arg(L"file", Path(L"Full.lnk")) + Arg(L"target", Path(L"Vexora.exe")) +
      Arg(L"workdir", folder_.wstring()) + Arg(L"description", L"Vexora") +
      Arg(L"arguments", L"-x") + Arg(L"icon", L"C:\\windows\\system32\\shell32.dll") +
      L"iconnumber=3 hotkey=a show=max create " + Arg(L"file", Path(L"Cleared.lnk")) +
      L"workdir= description= arguments= icon= iconnumber=0 hotkey= show=normal create";
  ASSERT_EQ(RunHost(steps), 0u) << testing::PrintToString(report_);
  ExpectNothingButTheTarget(ReadLnk(Path(L"Cleared.lnk")));
}

TEST_F(ShortcutLinkHost, ATargetTheShellRefusesIsNotTakenFromTheShortcutBefore) {
  // A folder name with a quote: the shell's link object does not take it as the target.
  const std::wstring refused = Path(L"a\"b\\Vexora.exe");
  ASSERT_EQ(
      RunHost(Arg(L"file", Path(L"Before.lnk")) + Arg(L"target", Path(L"Vexora.exe")) + L"create " +
              Arg(L"file", Path(L"After.lnk")) + Arg(L"target", refused) + L"create"),
      0u)
      << testing::PrintToString(report_);
  // A fresh host has no earlier target to fall back on, so Alone.lnk shows what a refused target
  // leaves by itself. The exit code 0 means the shortcut is still written.
  ASSERT_EQ(RunHost(Arg(L"file", Path(L"Alone.lnk")) + Arg(L"target", refused) + L"create"), 0u)
      << testing::PrintToString(report_);
  const LnkFile after = ReadLnk(Path(L"After.lnk"));
  const LnkFile alone = ReadLnk(Path(L"Alone.lnk"));
  EXPECT_EQ(Narrow(after.local_base_path), Narrow(alone.local_base_path));
  // Equal flags mean both files hold the same kinds of data, so a target carried over from
  // Before.lnk would show here too.
  EXPECT_EQ(after.flags, alone.flags);
  EXPECT_EQ(after.relative_path, alone.relative_path);
}

TEST_F(ShortcutLinkHost, AFolderThatDoesNotExistRaisesTheShortcutError) {
  const std::wstring file = Path(L"No Such Folder\\Vexora.lnk");
  EXPECT_EQ(RunHost(Arg(L"file", file) + Arg(L"target", Path(L"Vexora.exe")) + L"create"), 1u);
  EXPECT_EQ(report_, (std::vector<std::string>{"EShortcutError: Unable to create .lnk file"}));
  EXPECT_FALSE(PathExists(file));
  EXPECT_FALSE(PathExists(Path(L"No Such Folder")));
}

TEST_F(ShortcutLinkHost, WithoutComTheSystemsComErrorIsRaised) {
  const std::wstring file = Path(L"Vexora.lnk");
  // Exit code 2 tells this error from the shortcut writer's own, which ends with 1.
  EXPECT_EQ(RunHost(L"uninitialize " + Arg(L"file", file) + Arg(L"target", Path(L"Vexora.exe")) +
                    L"create"),
            2u);
  // CO_E_NOTINITIALIZED, in the system's words.
  constexpr DWORD kNotInitialized = 0x800401F0;
  wchar_t text[512] = {};
  // Language 0 leaves the choice to the system, so the expected text is not tied to English.
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 kNotInitialized, 0, text, 512, nullptr);
  std::wstring message = text;
  // System messages end in a line break, which a line of the report does not have.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r'))
    message.pop_back();
  if (message.empty()) message = L"COM error 0x800401F0";
  EXPECT_EQ(report_, (std::vector<std::string>{"Error: " + Narrow(message)}));
  EXPECT_FALSE(PathExists(file));
}

TEST_F(ShortcutLinkHost, FoldersAreTheShellsOwn) {
  ASSERT_EQ(RunHost(L"folders"), 0u);
  const std::vector<std::string> expected = {
      "desktop=" + Narrow(ShellFolder(CSIDL_DESKTOPDIRECTORY)),
      "programs=" + Narrow(ShellFolder(CSIDL_PROGRAMS)),
      "startup=" + Narrow(ShellFolder(CSIDL_STARTUP)),
      "programfiles=" + Narrow(ProgramFilesFolder()) + "\\",
  };
  EXPECT_EQ(report_, expected);
  // SHGetFolderPathW can succeed without a path when a folder does not exist; both sides would
  // then agree on a bare "desktop=", and only this check would notice.
  for (const std::string& line : report_) EXPECT_NE(line.back(), '=') << "an empty folder";
}

}  // namespace
}  // namespace vx::e2e

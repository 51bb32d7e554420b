// The folder browser with the real shell dialog: folder_browser_host.exe runs the program's
// component, this test plays the user in the dialog from outside and reads the component's
// results from the host's report.
//
// The shell's dialog is a "#32770" window whose tree is the SysTreeView32 child 14145 and whose
// title is the static child 14146 (the control ids of the system's dialog template, which Wine
// keeps); OK and Cancel are the buttons 1 and 2. A folder is selected as a program would do it,
// with BFFM_SETSELECTIONW and the folder's path.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver.h"
#include "folder_dialog.h"

namespace vx::e2e {
namespace {

using Round = std::map<std::string, std::string>;

// Folders of the test's own right below C:\ (Wine's dialog finds a folder by its path only
// once the folder above it is open in the tree; see SelectFolder), removed at the end.
class ScratchFolders {
 public:
  ScratchFolders() = default;
  ~ScratchFolders() {
    for (const std::wstring& folder : made_) RemoveDirectoryW(folder.c_str());
  }
  ScratchFolders(const ScratchFolders&) = delete;
  ScratchFolders& operator=(const ScratchFolders&) = delete;

  // C:\VxBrowse<process id><name>
  std::wstring Make(const std::wstring& name) {
    std::wstring folder = L"C:\\VxBrowse" + std::to_wstring(GetCurrentProcessId()) + name;
    if (!CreateDirectoryW(folder.c_str(), nullptr))
      throw DriverError("cannot create " + Narrow(folder));
    made_.push_back(folder);
    return folder;
  }

 private:
  std::vector<std::wstring> made_;
};

std::string Utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<size_t>(n - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

// folder_browser_host.exe, started with a report file of its own.
class Host {
 public:
  Host(int rounds, const std::wstring& title, const std::wstring& mode = L"")
      : report_(TempFile()),
        program_(RequiredEnv(L"VX_HOSTS_DIR") + L"\\folder_browser_host.exe",
                 L"\"" + report_ + L"\" " + std::to_wstring(rounds) + L" \"" + title + L"\"" +
                     (mode.empty() ? L"" : L" " + mode),
                 RequiredEnv(L"VX_HOSTS_DIR")) {}
  ~Host() { DeleteFileW(report_.c_str()); }

  // The shown browse dialog of the host, other than `previous` (which may still be closing).
  Window WaitForDialog(const Window& previous = Window()) const {
    return WaitForFolderDialog(program_, previous);
  }

  // Waits for the host's end and reads its report, one map per round.
  std::vector<Round> Finish() {
    std::optional<DWORD> exit_code = program_.WaitForExit();
    if (!exit_code) throw DriverError("the host did not end");
    if (*exit_code != 0) throw DriverError("the host failed with " + std::to_string(*exit_code));
    std::string text;
    if (FILE* in = _wfopen(report_.c_str(), L"rb")) {
      char chunk[4096];
      for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0;) text.append(chunk, n);
      std::fclose(in);
    }
    std::istringstream lines(text);
    std::vector<Round> rounds;
    std::string line;
    while (std::getline(lines, line)) {
      const size_t space = line.find(' ');
      const std::string key = line.substr(0, space);
      const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
      if (key == "round") rounds.emplace_back();
      if (!rounds.empty()) rounds.back()[key] = value;
    }
    return rounds;
  }

  const Program& program() const { return program_; }

 private:
  static std::wstring TempFile() {
    wchar_t folder[MAX_PATH] = {};
    wchar_t file[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    GetTempFileNameW(folder, L"vxb", 0, file);
    return file;
  }

  std::wstring report_;
  Program program_;
};

void WaitClosed(const Window& dialog) {
  if (!WaitUntil([&] { return !IsWindow(dialog.handle()); }))
    throw DriverError("the folder browser did not close");
}

TEST(FolderBrowser, AChosenFolderIsReturnedAndACancelLaterKeepsIt) {
  ScratchFolders scratch;
  const std::wstring chosen = scratch.Make(L"Chosen");
  const std::wstring other = scratch.Make(L"Other");
  const std::wstring title = L"Выберите папку — 选择文件夹";
  Host host(2, title);

  Window dialog = host.WaitForDialog();
  EXPECT_EQ(FolderDialogItem(dialog, kFolderTitleId).Text(), title);
  Window owner(GetWindow(dialog.handle(), GW_OWNER));
  EXPECT_EQ(owner.Name(), L"BrowseOwner");
  EXPECT_FALSE(owner.Enabled());  // modal to its owner
  SelectFolder(dialog, L"C:\\", chosen);
  FolderDialogItem(dialog, IDOK).Click();
  WaitClosed(dialog);

  Window second = host.WaitForDialog(dialog);
  SelectFolder(second, L"C:\\", other);
  FolderDialogItem(second, IDCANCEL).Click();

  std::vector<Round> rounds = host.Finish();
  ASSERT_EQ(rounds.size(), 2u);
  EXPECT_EQ(rounds[0]["result"], "1");
  EXPECT_EQ(rounds[0]["path"], Utf8(chosen));
  // The display name as the dialog reports it: Windows gives the folder's name, Wine its path.
  EXPECT_TRUE(rounds[0]["name"] == Utf8(chosen.substr(3)) || rounds[0]["name"] == Utf8(chosen))
      << rounds[0]["name"];
  EXPECT_EQ(rounds[0]["item"], "1");
  EXPECT_EQ(rounds[0]["hwnd"], "1");
  // The cancel changed nothing.
  EXPECT_EQ(rounds[1]["result"], "0");
  EXPECT_EQ(rounds[1]["path"], Utf8(chosen));
  EXPECT_EQ(rounds[1]["name"], rounds[0]["name"]);
  EXPECT_EQ(rounds[1]["image"], rounds[0]["image"]);
  EXPECT_EQ(rounds[1]["item"], "1");
}

TEST(FolderBrowser, ACancelledFirstDialogLeavesNoChoice) {
  Host host(1, L"Select where to install Vexora.\r\n\r\nThe subdirectory");
  Window dialog = host.WaitForDialog();
  EXPECT_EQ(FolderDialogItem(dialog, kFolderTitleId).Text(),
            L"Select where to install Vexora.\r\n\r\nThe subdirectory");
  FolderDialogItem(dialog, IDCANCEL).Click();

  std::vector<Round> rounds = host.Finish();
  ASSERT_EQ(rounds.size(), 1u);
  EXPECT_EQ(rounds[0]["result"], "0");
  EXPECT_EQ(rounds[0]["path"], "");
  EXPECT_EQ(rounds[0]["name"], "");
  EXPECT_EQ(rounds[0]["image"], "-1");
  EXPECT_EQ(rounds[0]["item"], "0");
  EXPECT_EQ(rounds[0]["hwnd"], "1");  // the dialog's notifications reached the component
}

// Wine's dialog never reports a typed name that names no item (its OK button takes the tree's
// selection and ignores the edit box), so the host hands the component that notification
// itself; the message box that follows is the real one.
TEST(FolderBrowser, AnInvalidTypedNameIsShownInAnErrorBox) {
  Host host(0, L"Nowhere\u00e9 \u0416", L"invalid");
  Window box;
  WaitUntil([&] {
    for (const Window& w : host.program().TopWindows())
      if (IsWindowVisible(w.handle()) && w.ClassName() == L"#32770") box = w;
    return static_cast<bool>(box);
  });
  ASSERT_TRUE(box) << "no message box showed";
  EXPECT_EQ(box.Text(), L"Error");
  EXPECT_EQ(Window(GetWindow(box.handle(), GW_OWNER)).handle(), nullptr);
  std::vector<std::wstring> texts;
  for (HWND child = GetWindow(box.handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (Window(child).ClassName() == L"Static" && !Window(child).Text().empty())
      texts.push_back(Window(child).Text());
  EXPECT_EQ(texts,
            std::vector<std::wstring>{L"The user input(Nowhere\u00e9 \u0416) is not valid!"});
  FolderDialogItem(box, IDOK).Click();

  std::vector<Round> rounds = host.Finish();
  ASSERT_EQ(rounds.size(), 1u);
  EXPECT_EQ(rounds[0]["answer"], "1");  // the dialog would stay open
}

}  // namespace
}  // namespace vx::e2e

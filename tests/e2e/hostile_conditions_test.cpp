// Quiet installations under conditions a user's machine can throw at the setup: a payload file
// another program holds open without sharing, a command line as long as Windows allows, and a
// server settings file of many megabytes. What each run left is read back by this process
// (machine_reader.h), never through the program's own code.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

namespace m = machine;

const std::wstring kBoth = L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -quiet";

// A quiet installation writes a few dozen files and shortcuts; Wine on a loaded machine is slow.
// Every payload copy a quiet installation of both programs makes, by destination.
struct Copy {
  std::wstring destination;
  std::wstring payload;  // the payload file's name
};
std::vector<Copy> PayloadCopies() {
  std::vector<Copy> copies;
  for (const wchar_t* name :
       {L"Vexora.exe", L"InstallService.bat", L"UninstallService.bat", L"StartService.bat",
        L"StopService.bat", L"Uninstall.exe", L"LICENSE.htm"})
    copies.push_back({kS + name, name});
  for (const wchar_t* name :
       {L"VexoraAdmin.exe", L"Uninstall.exe", L"Vexora Suite FAQ (1033).htm", L"LICENSE.htm"})
    copies.push_back({kA + name, name});
  return copies;
}

// Where two long texts first differ, with a little of each around it; empty when they are
// equal. Keeps a failure's message readable for files of megabytes.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return {};
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "sizes " + std::to_string(actual.size()) + " and " + std::to_string(expected.size()) +
         ", first difference at byte " + std::to_string(at) + ":\n  actual   \"" +
         actual.substr(from, 100) + "\"\n  expected \"" + expected.substr(from, 100) + "\"";
}

// --- A payload file held open without sharing ---------------------------------------------------

// A file this process holds open with no sharing at all, as another program can: nobody else
// can open it, to read or otherwise, until it is closed (on destruction, whatever happens).
class HeldOpenFile {
 public:
  explicit HeldOpenFile(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpenFile() {
    if (held()) CloseHandle(handle_);
  }
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

struct HeldPayload {
  const wchar_t* name;
  const char* test_name;
};

void PrintTo(const HeldPayload& held, std::ostream* os) {
  *os << held.test_name;
}

class HeldPayloadFile : public InstallExeTest, public testing::WithParamInterface<HeldPayload> {
 protected:
  // An unattended installation of both programs while the payload file is held: the copy
  // that cannot be made ends the run with 1603 and the reason on the standard error, after the
  // run's changes are undone.
  void InstallQuietlyWhileHeld() {
    const std::wstring held_path = Payload(GetParam().name);
    HeldOpenFile held(held_path);
    ASSERT_TRUE(held.held()) << Narrow(held_path);
    // The hold works as on Windows: a reader that shares everything is refused too.
    HANDLE reader = CreateFileW(held_path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    const DWORD refusal = GetLastError();
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    ASSERT_EQ(reader, INVALID_HANDLE_VALUE);
    ASSERT_EQ(refusal, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    Start(kBoth + L" -suppressDialogs");
    std::optional<DWORD> code = program().WaitForExit(kInstallLimit);
    ASSERT_TRUE(code.has_value()) << "the installation did not end (a dialog?)";
    EXPECT_EQ(*code, 1603u);
  }

  // Every file of the installation's folders and of the program group, with its bytes.
  static std::map<std::wstring, std::string> InstalledFiles() {
    std::map<std::wstring, std::string> files;
    for (const std::wstring& folder : {kServer, kAdmin, m::ProgramGroup()}) {
      for (const m::FolderEntry& entry : m::ListFolder(folder)) {
        const std::wstring path = folder + L"\\" + entry.name;
        files[path] = entry.folder ? "(folder)" : m::FileBytes(path).value_or("");
      }
    }
    return files;
  }
};

TEST_P(HeldPayloadFile, FreshInstallationLeavesNothing) {
  ASSERT_NO_FATAL_FAILURE(InstallQuietlyWhileHeld());
  ExpectNothingInstalled();
}

// Over an earlier installation, whose copies of the held file are older ones: every file is as
// it was, the older copies byte for byte, and nothing set aside is left.
TEST_P(HeldPayloadFile, UpdateLeavesTheEarlierInstallationAsItWas) {
  Start(kBoth);
  ASSERT_EQ(program().WaitForExit(kInstallLimit), std::optional<DWORD>(0));
  for (const Copy& c : PayloadCopies()) {
    if (c.payload != GetParam().name) continue;
    ASSERT_NO_FATAL_FAILURE(WriteBytes(c.destination, "an older installation's copy"));
  }
  const std::map<std::wstring, std::string> before = InstalledFiles();

  ASSERT_NO_FATAL_FAILURE(InstallQuietlyWhileHeld());
  EXPECT_EQ(InstalledFiles(), before);
}

INSTANTIATE_TEST_SUITE_P(Payload, HeldPayloadFile,
                         testing::Values(HeldPayload{L"Uninstall.exe", "UninstallExe"},
                                         HeldPayload{L"LICENSE.htm", "LicenseHtm"},
                                         HeldPayload{L"Vexora.exe", "VexoraExe"}),
                         [](const testing::TestParamInfo<HeldPayload>& held) {
                           return std::string(held.param.test_name);
                         });

// --- A settings file held open, with nobody to answer ---------------------------------------

using HeldSettingsUnattended = InstallExeTest;

TEST_F(HeldSettingsUnattended, EndsWith1603AndNoWindowTheFileUnchangedTheReasonLogged) {
  const std::wstring settings = L"C:\\Apps\\Vexora\\Settings.ini";
  {
    Start(L"-server C:\\Apps\\Vexora -quiet");
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(0, kInstallLimit));
  }
  const std::optional<std::string> before = machine::FileBytes(settings);
  ASSERT_TRUE(before.has_value());
  const std::wstring log = TempLogPath(L"vx-held-settings.log");
  {
    HeldOpenFile held(settings);
    ASSERT_TRUE(held.held());
    Start(L"-server C:\\Apps\\Vexora -suppressDialogs -log \"" + log + L"\" -quiet");
    // An error box would wait for a person, and the program would not end.
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(1603, kInstallLimit));
  }
  EXPECT_EQ(machine::FileBytes(settings), before);
  const std::wstring text = LogText(log);
  EXPECT_NE(text.find(L"\tError\tCannot open file \"" + settings + L"\"."), std::wstring::npos)
      << Narrow(text);
  EXPECT_NE(text.find(L"\tEnd\texit code 1603: Cannot open file \"" + settings + L"\"."),
            std::wstring::npos)
      << Narrow(text);
}

// --- A command line as long as Windows allows -------------------------------------------------

using LongCommandLine = InstallExeTest;

TEST_F(LongCommandLine, IsReadWholeAndItsLastOptionsAct) {
  // An option inside the quoted argument would install the server wherever the quotes were
  // lost; the options at the very end act only if the line is read to its end.
  std::wstring quoted = L"\"";
  while (quoted.size() < 12000) quoted += L" -server C:\\Apps\\Wrong -serverOnDesktop";
  quoted += L"\"";
  const std::wstring tail = L" -admin \"C:\\Apps\\Vexora Admin\" -quiet";
  std::wstring arguments = L"-unknown " + quoted;
  // Windows allows 32 767 characters with the program's name: 32 000 for the arguments.
  for (int i = 0; arguments.size() + tail.size() < 32000; ++i) {
    std::wstring next = L" /x" + std::to_wstring(i);
    next.resize(std::min(next.size(), 32000 - tail.size() - arguments.size()), L'x');
    arguments += next;
  }
  arguments += tail;
  ASSERT_EQ(arguments.size(), 32000u);

  Start(arguments);
  std::optional<DWORD> code = program().WaitForExit(kInstallLimit);
  ASSERT_TRUE(code.has_value()) << "the installation did not end (the wizard, a dialog?)";
  EXPECT_EQ(*code, 0u);
  // Only the administration program, where the last options said.
  EXPECT_EQ(m::FileBytes(kA + L"VexoraAdmin.exe"), m::FileBytes(Payload(L"VexoraAdmin.exe")));
  EXPECT_EQ(m::FileBytes(kA + L"Preferences.ini"),
            std::optional<std::string>("[Language]\r\n1033\r\n"));
  EXPECT_FALSE(PathExists(L"C:\\Apps\\Wrong"));
  EXPECT_FALSE(PathExists(ProgramFilesFolder() + L"\\Vexora"));
  EXPECT_FALSE(PathExists(m::ShellFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Vexora.lnk"));
}

// --- A settings file of many megabytes
// ------------------------------------------------------------

using LargeSettings = InstallExeTest;

TEST_F(LargeSettings, TenMegabytesAreUpdatedWithEveryOtherLineKept) {
  // The server's own lines of every kind around the setup's: long, empty, with spaces kept,
  // with ANSI letters, with "=", and the language header a second time (only the first one
  // counts).
  auto lines = [](int from, int to) {
    std::string text;
    char line[96];
    for (int i = from; i < to; ++i) {
      std::snprintf(line, sizeof line, "user%07d=  r\xE9sum\xE9 \"%d\" ;not trimmed  \r\n", i,
                    i * 7);
      text += line;
      if (i % 1000 == 0) text += "\r\n";
    }
    return text;
  };
  const std::string before_language = "[Server]\r\nPort=2121\r\n[INI-Version]\r\n1\r\n" +
                                      lines(0, 150000) + std::string(300000, 'L') + "\r\n" +
                                      "[VEXORA gui LANGUAGE]\r\n";
  const std::string after_language = "\r\n" + lines(150000, 240000) +
                                     "[Vexora GUI Language]\r\n1031\r\n" + lines(240000, 250000) +
                                     "last line\r\n";
  const std::string settings = before_language + "1031" + after_language;
  ASSERT_GE(settings.size(), 10u * 1000 * 1000);
  const std::string expected = before_language + "1033" + after_language;

  ASSERT_TRUE(CreateDirectoryW(L"C:\\Apps", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\Apps\\Vexora", nullptr));
  ASSERT_NO_FATAL_FAILURE(WriteBytes(kS + L"Settings.ini", settings));

  const ULONGLONG started = GetTickCount64();
  Start(L"-server C:\\Apps\\Vexora -quiet");
  std::optional<DWORD> code = program().WaitForExit(Millis(300000));
  ASSERT_TRUE(code.has_value()) << "the installation did not end";
  EXPECT_EQ(*code, 0u);
  std::printf("[ note ] quiet server installation over %zu bytes of settings: %llu ms\n",
              settings.size(), static_cast<unsigned long long>(GetTickCount64() - started));

  const std::optional<std::string> now = m::FileBytes(kS + L"Settings.ini");
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(FirstDifference(*now, expected), "");
  EXPECT_FALSE(PathExists(kS + L"Settings.ini.new"));
}

}  // namespace
}  // namespace vx::e2e

// DLL planting: a setup program runs with administrator rights from the folder it was
// downloaded to, where a web page can leave DLLs with system names. A copy of Install.exe runs
// a quiet installation, and shows its wizard, with such DLLs beside it (planted_dll.cpp, which
// leaves a mark file when it is loaded) and with Wine's loader told to prefer a DLL of those
// names from the program's folder over its own, as Windows does for every DLL that is not a
// known DLL. A control program under the same file name shows that the loader did prefer them.
//
// The loader is told so in the registry, under the key of the program's file name
// (HKCU\Software\Wine\AppDefaults\Install.exe, subkey DllOverrides), not with WINEDLLOVERRIDES
// in the child's environment: set by this program for the programs it starts, that variable
// left Wine 8's loader unmoved (measured: the program from before the change loaded its planted
// msimg32.dll with the registry setting and not with the variable).
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "install_exe_test.h"
#include "machine_reader.h"

namespace vx::e2e {
namespace {

namespace fs = std::filesystem;

// The DLLs planted beside the program.
const wchar_t* const kPlanted[] = {
    // Loaded by name by the visual styles when they first draw; the program preloads it from
    // the system folder.
    L"msimg32.dll",
    // Loaded by name by the common controls; the program preloads it from the system folder.
    L"uxtheme.dll",
    // Loaded by name by the program when its first window is made (version 6, side by side).
    L"comctl32.dll",
};
// Not planted, as Wine's start-up takes them from the program's folder before its first line
// and the installation cannot run with a stand-in that exports nothing (Wine does not treat
// Windows' known DLLs as such):
//   advapi32.dll  imported by the program and by Wine's own DLLs (on Windows a known DLL; the
//                 program loads it from the system folder for the service manager);
//   shlwapi.dll   imported by Wine's shell32 (on Windows a known DLL);
//   version.dll   imported by Wine's user32 (on Windows the program preloads it from the
//                 system folder before anything else can load it).

const wchar_t kOverridesKey[] = L"Software\\Wine\\AppDefaults\\Install.exe";

class DllPlanting : public InstallExeTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(InstallExeTest::SetUp());
    folder_ = fs::temp_directory_path() / L"vx-dll-planting";
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    ASSERT_TRUE(fs::create_directories(folder_));
    fs::copy_file(RequiredEnv(L"VX_INSTALL_EXE"), folder_ / L"Install.exe");
    const fs::path hosts = RequiredEnv(L"VX_HOSTS_DIR");
    for (const wchar_t* planted : kPlanted)
      fs::copy_file(hosts / L"planted.dll", folder_ / planted);
    // The control: a program of the same file name whose start-up loads uxtheme.dll by name.
    ASSERT_TRUE(fs::create_directories(folder_ / L"control"));
    fs::copy_file(hosts / L"common_controls_importer.exe", folder_ / L"control" / L"Install.exe");
    fs::copy_file(hosts / L"planted.dll", folder_ / L"control" / L"uxtheme.dll");

    // "native,builtin": a DLL of that name from the program's folder before Wine's own.
    const std::wstring overrides = std::wstring(kOverridesKey) + L"\\DllOverrides";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, overrides.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t kNativeFirst[] = L"native,builtin";
    for (const std::wstring name : kPlanted) {
      EXPECT_EQ(RegSetValueExW(key, name.substr(0, name.size() - 4).c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(kNativeFirst), sizeof(kNativeFirst)),
                ERROR_SUCCESS);
    }
    RegCloseKey(key);
  }
  void TearDown() override {
    // Every later Install.exe in this prefix would get the setting.
    RegDeleteTreeW(HKEY_CURRENT_USER, kOverridesKey);
    InstallExeTest::TearDown();
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // The marks the planted DLL `name` in `folder` left: the loading program's path, one line
  // per load.
  static std::vector<std::string> Loads(const fs::path& folder, const wchar_t* name) {
    const std::optional<std::string> bytes =
        machine::FileBytes((folder / (std::wstring(name) + L".loaded")).wstring());
    std::vector<std::string> lines;
    std::istringstream text(bytes.value_or(""));
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  // No planted DLL was loaded, and the control program did load the one planted beside it.
  void ExpectNoPlantedDllLoaded() {
    for (const wchar_t* planted : kPlanted) {
      const std::vector<std::string> loads = Loads(folder_, planted);
      EXPECT_TRUE(loads.empty()) << Narrow(planted) << " beside the program was loaded by "
                                 << loads.front();
    }
    Start(L"", folder_.wstring(), (folder_ / L"control" / L"Install.exe").wstring());
    const std::optional<DWORD> code = program().WaitForExit(kInstallLimit);
    ASSERT_TRUE(code.has_value()) << "the control program did not end";
    EXPECT_FALSE(Loads(folder_ / L"control", L"uxtheme.dll").empty())
        << "the planted uxtheme.dll beside the control program was not loaded: the loader did "
           "not prefer the planted DLLs";
  }

  fs::path folder_;
};

TEST_F(DllPlanting, QuietInstallationLoadsNoDllFromTheProgramsFolder) {
  Start(L"-server C:\\Apps\\Vexora -admin \"C:\\Apps\\Vexora Admin\" -quiet",
        RequiredEnv(L"VX_PAYLOAD_DIR"), (folder_ / L"Install.exe").wstring());
  const std::optional<DWORD> code = program().WaitForExit(kInstallLimit);
  ASSERT_TRUE(code.has_value()) << "the installation did not end";
  EXPECT_EQ(*code, 0u);
  EXPECT_TRUE(PathExists(L"C:\\Apps\\Vexora\\Vexora.exe"));
  EXPECT_TRUE(PathExists(L"C:\\Apps\\Vexora Admin\\VexoraAdmin.exe"));
  ExpectNoPlantedDllLoaded();
}

TEST_F(DllPlanting, WizardLoadsNoDllFromTheProgramsFolder) {
  Start(L"", RequiredEnv(L"VX_PAYLOAD_DIR"), (folder_ / L"Install.exe").wstring());
  // Its windows made: the common controls are loaded.
  const Window main = program().WaitForWindow(L"Main");
  EXPECT_TRUE(main.Child(L"Next").Shown());
  // And drawn: the visual styles load what they draw with (msimg32.dll) when they first draw.
  main.PaintNow();
  main.PostClose();
  const std::optional<DWORD> code = program().WaitForExit(kInstallLimit);
  ASSERT_TRUE(code.has_value()) << "the wizard did not end when it was closed";
  EXPECT_EQ(*code, 0u);
  ExpectNoPlantedDllLoaded();
}

}  // namespace
}  // namespace vx::e2e

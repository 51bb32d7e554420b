// The floor of the quiet installation: the Win32 work of a full installation of both programs,
// done as directly as Windows allows, and nothing else (no rules, no language data, no form):
//
//   bench_floor.exe SERVER_FOLDER ADMIN_FOLDER PASSWORD
//
// run in the payload folder, on a machine without an installation. It leaves what
// `Install.exe -server S -admin A -password P -serverAtBoot -serverOnDesktop -adminOnDesktop
// -adminAtBoot -quiet` leaves: the same folders, copies, configuration files (each written to a
// new file on the disk and moved into place, as the setup promises), the Internet shortcut, the
// Run value, the same ten shortcuts through one IShellLinkA object, and no service. Exit code 0,
// or the number of the step that failed.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

namespace {

int failed_step = 0;

void Check(bool ok, int step) {
  if (!ok && failed_step == 0) failed_step = step;
}

std::string ShellFolder(int csidl) {
  char path[MAX_PATH] = {};
  Check(SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)), 1);
  return std::string(path) + "\\";
}

void Copy(const std::string& name, const std::string& folder) {
  // Where a copy cannot be made no old file may stay: the installed copy goes first.
  DeleteFileA((folder + name).c_str());
  Check(CopyFileA(name.c_str(), (folder + name).c_str(), FALSE), 2);
}

// A configuration file: read for the settings it holds (none here), written to a new file of
// its folder, flushed, and moved into place.
void WriteConfig(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string path = folder + name;
  HANDLE old = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
  char temporary[MAX_PATH + 1] = {};
  Check(GetTempFileNameA(folder.c_str(), "vx", 0, temporary) != 0, 3);
  HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(file != INVALID_HANDLE_VALUE, 4);
  DWORD written = 0;
  Check(WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr), 5);
  Check(FlushFileBuffers(file), 6);
  CloseHandle(file);
  Check(MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
        7);
}

// One shell-link object writes every shortcut.
class Shortcuts {
 public:
  Shortcuts() {
    Check(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IShellLinkA, reinterpret_cast<void**>(&link_))),
          8);
    if (link_)
      Check(SUCCEEDED(link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_))),
            9);
  }
  ~Shortcuts() {
    if (file_) file_->Release();
    if (link_) link_->Release();
  }
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

  void Write(const std::string& file, const std::string& target, const std::string& folder,
             const char* description = "", int show = SW_RESTORE) {
    if (!file_) return;
    link_->SetPath(target.c_str());
    link_->SetWorkingDirectory(folder.c_str());
    link_->SetArguments("");
    link_->SetDescription(description);
    link_->SetShowCmd(show);
    link_->SetIconLocation("", 0);
    wchar_t wide[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
    Check(file_->Save(wide, TRUE) == S_OK, 10);
  }

 private:
  IShellLinkA* link_ = nullptr;
  IPersistFile* file_ = nullptr;
};

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  if (__argc != 4) return 100;
  const std::string s = std::string(__argv[1]) + "\\";
  const std::string a = std::string(__argv[2]) + "\\";
  const std::string password = __argv[3];
  CoInitialize(nullptr);
  {
    const std::string group = ShellFolder(CSIDL_PROGRAMS) + "Vexora Suite\\";
    const std::string desktop = ShellFolder(CSIDL_DESKTOPDIRECTORY);
    const std::string startup = ShellFolder(CSIDL_STARTUP);
    Shortcuts links;
    Check(CreateDirectoryA(group.c_str(), nullptr), 11);

    // The server.
    Check(CreateDirectoryA(s.c_str(), nullptr), 12);
    Check(CreateDirectoryA((s + "accounts").c_str(), nullptr), 13);
    DeleteFileA((s + "Vexora.exe").c_str());
    Check(CopyFileA("Vexora.exe", (s + "Vexora.exe").c_str(), FALSE), 14);
    for (const char* batch :
         {"InstallService.bat", "UninstallService.bat", "StartService.bat", "StopService.bat"})
      Check(CopyFileA(batch, (s + batch).c_str(), FALSE), 15);
    Copy("Uninstall.exe", s);
    links.Write(group + "Uninstall.lnk", s + "Uninstall.exe", s);
    Copy("LICENSE.htm", s);
    links.Write(group + "LICENSE.lnk", s + "LICENSE.htm", s);
    WriteConfig(s + "accounts\\", "Admin.uac",
                "Username=Admin\r\nPassword=" + password +
                    "\r\nRealname=I'm not psychic you know...\r\n[Admin]\r\n");
    WriteConfig(s, "Settings.ini",
                "[INI-Version]\r\n1\r\n[Vexora Administration Location]\r\n\"" + a +
                    "VexoraAdmin.exe\"\r\n[Vexora GUI Language]\r\n1033\r\n");
    links.Write(desktop + "Vexora.lnk", s + "Vexora.exe", s);
    // No service: one registered by an earlier installation goes.
    if (SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)) {
      if (SC_HANDLE service = OpenServiceA(manager, "VexoraSvc", DELETE)) {
        DeleteService(service);
        CloseServiceHandle(service);
      }
      CloseServiceHandle(manager);
    }
    links.Write(group + "Vexora.lnk", s + "Vexora.exe", s);
    HKEY run = nullptr;
    Check(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                          0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &run,
                          nullptr) == ERROR_SUCCESS,
          16);
    const std::string command = "\"" + s + "Vexora.exe\"";
    Check(RegSetValueExA(run, "Vexora", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                         static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS,
          17);
    RegCloseKey(run);

    // The administration program.
    Check(CreateDirectoryA(a.c_str(), nullptr), 18);
    DeleteFileA((a + "VexoraAdmin.exe").c_str());
    Check(CopyFileA("VexoraAdmin.exe", (a + "VexoraAdmin.exe").c_str(), FALSE), 19);
    links.Write(group + "Vexora Administration.lnk", a + "VexoraAdmin.exe", a);
    Copy("Uninstall.exe", a);
    links.Write(group + "Uninstall.lnk", a + "Uninstall.exe", a);
    const std::string faq = "Vexora Suite FAQ (1033).htm";
    Copy(faq, a);
    links.Write(group + "Vexora Suite FAQ.lnk", a + faq, a);
    const std::string url = group + "Vexora Suite Online.url";
    Check(WritePrivateProfileStringA("InternetShortcut", "URL", "https://www.vexora-suite.org/",
                                     url.c_str()),
          20);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, url.c_str());
    Copy("LICENSE.htm", a);
    links.Write(group + "LICENSE.lnk", a + "LICENSE.htm", a);
    WriteConfig(a, "Preferences.ini", "[Language]\r\n1033\r\n");
    const char* description = "Administration program for Vexora";
    links.Write(startup + "Vexora Administration.lnk", a + "VexoraAdmin.exe", a, description,
                SW_SHOWMINNOACTIVE);
    links.Write(desktop + "Vexora Administration.lnk", a + "VexoraAdmin.exe", a, description);
  }
  CoUninitialize();
  return failed_step;
}

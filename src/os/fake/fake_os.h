// In-memory stand-ins for the OS services, for native tests. They model Windows' behaviour
// where the core depends on it (Windows-1252 as the ANSI code page with '?' as its default
// character, CompareStringA equal only for equal texts, resource names without regard to case).
#pragma once

#include <map>
#include <memory>

#include "os/fake/fake_cabinet.h"
#include "os/fake/fake_file_system.h"
#include "os/fake/fake_folder_browser.h"
#include "os/fake/fake_processes.h"
#include "os/fake/fake_registry.h"
#include "os/fake/fake_services.h"
#include "os/fake/fake_shell_links.h"
#include "os/fake/fake_sync.h"
#include "os/fake/fake_system.h"
#include "os/fake/fault_plan.h"
#include "os/os.h"

namespace vx::os {

class FakeLocale : public Locale {
 public:
  Ansi ToAnsi(std::u16string_view text) const override;
  Utf16 FromAnsi(std::string_view text) const override;
  Utf16 FromCodePage(unsigned code_page, std::string_view text) const override;
  CompareResult CompareUserDefault(std::string_view a, std::string_view b) const override;
  // Case of A-Z and of the Windows-1252 letters U+00C0..U+00DE / U+00E0..U+00FE ignored.
  CompareResult CompareUserDefaultIgnoreCase(std::string_view a, std::string_view b) const override;
  uint16_t UserDefaultLangId() const override { return user_langid; }
  Utf16 LanguageName(uint16_t langid) const override;
  unsigned DefaultAnsiCodePage(uint16_t langid) const override;
  unsigned SystemAnsiCodePage() const override { return ansi_code_page; }
  // The lead bytes of ansi_code_page when it is one of the double-byte code pages 932, 936,
  // 949 or 950; none otherwise.
  bool IsLeadByte(unsigned char byte) const override;

  uint16_t user_langid = 1033;
  // What GetACP reports and whose lead bytes count; the conversions stay Windows-1252.
  unsigned ansi_code_page = 1252;
  // Names the fake knows; LanguageName of anything else is empty.
  std::map<uint16_t, Utf16> language_names;
  FakeLocale();
};

class FakeShell : public Shell {
 public:
  Ansi SpecialFolderPath(int csidl) const override;
  Ansi ShellFolderPath(int csidl) const override;
  std::map<int, Ansi> folders{{kCsidlProgramFiles, "C:\\Program Files"},
                              {kCsidlPrograms, "C:\\Users\\user\\Start Menu\\Programs"},
                              {kCsidlStartup, "C:\\Users\\user\\Start Menu\\Programs\\Startup"},
                              {kCsidlDesktopDirectory, "C:\\Users\\user\\Desktop"}};
};

class FakeResources : public Resources {
 public:
  std::optional<Bytes> FindRcData(std::u16string_view name) const override;
  void Add(std::u16string_view name, Bytes data);
  void Remove(std::u16string_view name);

 private:
  std::map<Utf16, Bytes> rcdata_;
};

// All fakes together: one coherent machine (a shortcut or profile file written through them is
// a file on its disk, a registered service has its registry key), with an Os view onto it.
struct FakeOs {
  FaultPlan faults;
  FakeLocale locale;
  FakeShell shell;
  FakeResources resources;
  FakeFileSystem files{faults};
  FakeRegistry registry{faults};
  FakeProfile profile{files, faults};
  FakeShellLinks links{files, faults};
  FakeClock clock;
  FakeServiceControl services{registry, clock, faults};
  FakeProcesses processes{files, clock, faults};
  FakeLauncher launcher{files, faults};
  FakeSystem system;
  FakeFolderBrowser folder_browser{faults};
  FakeSynchronization sync{clock, system, faults};
  FakeCabinet cabinet{files, faults};
  Os os{locale,    shell,    resources, files,  registry,       profile, links,  services,
        processes, launcher, clock,     system, folder_browser, sync,    cabinet};
};

}  // namespace vx::os

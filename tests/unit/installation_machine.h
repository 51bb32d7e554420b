// A fixture for tests of the installation run on the fake machine: the payload in the setup's
// working folder, the user's desktop and startup folders, and what the run works with (the
// language catalogue, an application without windows, the shortcut writer, the service manager).
#pragma once

#include <memory>

#include "install/installation.h"
#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "ui/widgets.h"
#include "unit/headless_app.h"
#include "unit/translation_data.h"
#include "winsys/shortcut_link.h"
#include "winsys/svc_manager.h"

namespace vx::test {

// The folders the tests install into, and the program group of the fake machine's user.
inline constexpr char kServer[] = "C:\\Apps\\Vexora\\";
inline constexpr char kAdmin[] = "C:\\Apps\\Admin\\";
inline constexpr char kGroup[] = "C:\\Users\\user\\Start Menu\\Programs\\Vexora Suite\\";

// The files the setup copies, by name; each holds "payload " and its name.
inline constexpr const char* kPayload[] = {
    "Vexora.exe",           "VexoraAdmin.exe",  "InstallService.bat",
    "UninstallService.bat", "StartService.bat", "StopService.bat",
    "Uninstall.exe",        "LICENSE.htm",      "Vexora Suite FAQ (1033).htm"};

struct InstallationMachine {
  InstallationMachine() {
    for (const char* name : kPayload)
      fake.files.AddFile(Ansi("C:\\Setup\\") + name, Ansi("payload ") + name);
    for (const char* folder :
         {"C:\\Users\\user\\Desktop", "C:\\Users\\user\\Start Menu\\Programs\\Startup"})
      fake.files.AddDirectory(folder);
  }
  install::InstallationContext Context() {
    return {fake.os, app, languages, *link, services.get(), unattended};
  }

  os::FakeOs fake;
  // Before the catalogue, which reads its constants when it is made.
  WithTranslationResources resources{fake};
  lang::TLanguageCatalogue languages{fake.os};
  HeadlessApp app;
  ui::Form owner{"Main"};
  TShortcutLink* link = &owner.Make<TShortcutLink>("ShortcutLink", &owner, fake.os);
  // Null stands for a machine without a service manager.
  std::unique_ptr<TbtSvcMan> services = std::make_unique<TbtSvcMan>(fake.os);
  install::Unattended unattended;
};

}  // namespace vx::test

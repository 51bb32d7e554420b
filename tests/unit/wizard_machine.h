// A fixture base for tests of the wizard form on the fake machine: the translation data in the
// module, the process-wide language catalogue the form joins, and an application without windows.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "lang/catalogue.h"
#include "os/fake/fake_os.h"
#include "unit/headless_app.h"
#include "unit/translation_data.h"
#include "wizard/main_form.h"

namespace vx::test {

class WizardMachine : public testing::Test {
 protected:
  // The setup's working folder holds the payload, each file "payload " and its name.
  WizardMachine() {
    for (const char* name :
         {"Vexora.exe", "VexoraAdmin.exe", "InstallService.bat", "UninstallService.bat",
          "StartService.bat", "StopService.bat", "Uninstall.exe", "LICENSE.htm"})
      fake_.files.AddFile(Ansi("C:\\Setup\\") + name, Ansi("payload ") + name);
  }

  os::FakeOs fake_;
  // Before the catalogue, which reads its constants when it is made.
  WithTranslationResources resources_{fake_};
  lang::TLanguageCatalogue languages_{fake_.os};
  lang::ScopedTranslationManager process_wide_{languages_};
  HeadlessApp app_;
  std::unique_ptr<TMain> main_;
};

// The form made, with neither program chosen: its run makes only the program group.
class WizardChoosingNothing : public WizardMachine {
 protected:
  WizardChoosingNothing() {
    main_ = std::make_unique<TMain>(fake_.os, app_);
    main_->cbInstallServer->SetChecked(false);
    main_->cbInstallAdministration->SetChecked(false);
  }
};

}  // namespace vx::test

#include "setup/program.h"

#include <memory>

#include "lang/catalogue.h"
#include "setup/command_line.h"
#include "setup/usage_window.h"
#include "wizard/main_form.h"

namespace vx {

int RunSetup(std::string_view command_line, os::Os& os, ui::Application& app) {
  // The language catalogue outlives every form and every message of the run.
  lang::TLanguageCatalogue languages(os);
  lang::ScopedTranslationManager process_wide(languages);
  auto main = std::make_unique<TMain>(os, app);
  TUsageInformation usage;

  switch (ApplyCommandLine(SplitCommandLine(command_line), *main)) {
    case Course::Usage:
      app.ShowModal(usage);
      return 0;
    case Course::Quiet:
      main->DoInstallation(false);
      try {
        main.reset();
      } catch (...) {
        // An error while the form is destroyed after a quiet installation is ignored.
      }
      return 0;
    case Course::Wizard:
      app.Run(*main);
      return 0;
  }
  return 0;
}

}  // namespace vx

// The installation run.
#include "wizard/main_form.h"

namespace vx {

void TMain::DoInstallation(bool ShowProgress) {
  // The installation engine (payload copies, configuration files, shortcuts, registry and
  // service) is built on top of this entry; the form's choices are read here.
  (void)ShowProgress;
}

}  // namespace vx

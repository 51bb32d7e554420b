// The usage window: the list of command-line options, always in English.
#pragma once

#include "ui/widgets.h"

namespace vx {

// The options listed: the nine of the setup choices, then those for unattended deployment.
inline constexpr int kUsageRows = 14;

class TUsageInformation : public ui::Form {
 public:
  TUsageInformation();

  ui::Label* Label1 = nullptr;  // "Install [-defaults] [-quiet]"
  ui::Label* Label2 = nullptr;  // "The following defaults may be specified:"
  // The rows: option and description.
  ui::Label* Options[kUsageRows] = {};
  ui::Label* Descriptions[kUsageRows] = {};
  ui::Button* Ok = nullptr;
};

}  // namespace vx

// The usage window: the list of command-line options, always in English.
#pragma once

#include "ui/widgets.h"

namespace vx {

class TUsageInformation : public ui::Form {
 public:
  TUsageInformation();

  ui::Label* Label1 = nullptr;  // "Install [-defaults] [-quiet]"
  ui::Label* Label2 = nullptr;  // "The following defaults may be specified:"
  // The nine rows: option and description.
  ui::Label* Options[9] = {};
  ui::Label* Descriptions[9] = {};
  ui::Button* Ok = nullptr;
};

}  // namespace vx

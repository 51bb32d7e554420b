// The table of docs/faults.md, as the build found it.
#pragma once

#include <string_view>

namespace vx::test {

std::string_view FaultTable();

}  // namespace vx::test

// Resources of the program's own module.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vx::os {

using Bytes = std::vector<uint8_t>;

class Resources {
 public:
  virtual ~Resources() = default;
  // The bytes of the RCDATA resource of that name, or nothing when the module has none.
  virtual std::optional<Bytes> FindRcData(std::u16string_view name) const = 0;
};

}  // namespace vx::os

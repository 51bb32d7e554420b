// The whole fake machine as one comparable picture: every folder with its rights, every file with
// its bytes, attributes and security, every registry key and value with its type and bytes, every
// service with its configuration and state. Running processes are left out: a program the setup
// ended cannot be brought back.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "os/fake/fake_os.h"

namespace vx::test {

using MachineSnapshot = std::map<std::string, std::string>;

inline std::string HexOf(const std::vector<uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", byte);
    text += digits;
  }
  return text;
}

inline MachineSnapshot Snapshot(os::FakeOs& fake) {
  MachineSnapshot shot;
  for (const Ansi& path : fake.files.List()) {
    if (path.ends_with("\\")) {
      shot["folder " + path] = "security " + fake.files.Security(path);
      continue;
    }
    const std::optional<std::string> text = fake.files.Text(path);
    shot["file " + path] = text.value_or("") + " [attributes " +
                           std::to_string(fake.files.Attributes(path)) + ", security " +
                           fake.files.Security(path) + "]";
  }
  for (const Ansi& key : fake.registry.Keys()) {
    shot["key " + key] = "";
    for (const Ansi& name : fake.registry.ValueNames(key)) {
      const os::RegistryValue value = *fake.registry.RawValue(key, name);
      shot["value " + key + "\\" + name] =
          "type " + std::to_string(value.type) + ": " + HexOf(value.data);
    }
  }
  for (const Ansi& name : fake.services.Names()) {
    const os::FakeService& s = *fake.services.Find(name);
    shot["service " + name] = s.display_name + " | " + s.image_path + " | start " +
                              std::to_string(s.start_type) + " | state " +
                              std::to_string(s.status.current_state) +
                              (s.marked_for_delete ? " | marked for deletion" : "");
  }
  return shot;
}

// What differs between two pictures, one line per entry; empty when they are equal.
inline std::string Difference(const MachineSnapshot& expected, const MachineSnapshot& actual) {
  std::string out;
  for (const auto& [what, value] : expected) {
    auto it = actual.find(what);
    if (it == actual.end())
      out += "  missing: " + what + "\n";
    else if (it->second != value)
      out += "  changed: " + what + ": " + value + " -> " + it->second + "\n";
  }
  for (const auto& [what, value] : actual)
    if (!expected.count(what)) out += "  added:   " + what + " = " + value + "\n";
  return out;
}

}  // namespace vx::test

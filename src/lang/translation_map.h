// The translation map reader: parses a form's stored translation map (its LangData).
//
// The map is a tree of component records, integers little-endian, names 8-bit ASCII:
//   name length (2 bytes), name;
//   has properties (1 byte, 0 or 1) [, property count (4 bytes),
//     per property: ID (4 bytes), path length (2 bytes), path];
//   has children (1 byte, 0 or 1) [, child count (4 bytes), the child records].
// The root record is the form itself; its children are the components the form owns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx::lang {

struct MapProperty {
  uint32_t id;       // the property's translation ID
  std::string path;  // relative to the component: "Caption", "Hint", "Lines", "Font.Name", ...
};

struct MapRecord {
  std::string name;
  std::vector<MapProperty> properties;  // sorted by path ignoring case
  std::vector<MapRecord> children;
};

// Records nest at most this deep (the root is level 1); deeper data is refused.
constexpr int kMaxMapDepth = 32;

// Parses the map. Raises a vx::Error for data that ends before its fields do, a flag byte
// other than 0 or 1, or nesting deeper than kMaxMapDepth. Bytes after the root record are
// ignored.
MapRecord ReadTranslationMap(std::span<const uint8_t> data);

}  // namespace vx::lang

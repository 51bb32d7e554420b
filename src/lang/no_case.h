// Comparisons of names and section names with the letters A to Z ignoring case.
//
// Letters are folded to upper case before comparing, so the order is the one the translation
// data is sorted in ("_" after the letters). Every other character compares by its code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx::lang {

template <typename Char>
constexpr Char FoldAscii(Char c) {
  return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

// <0, 0 or >0 as a is ordered before, equal to or after b.
template <typename Char>
constexpr int CompareNoCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned long>(FoldAscii(a[i]));
    const auto y = static_cast<unsigned long>(FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Strict weak order for ordered containers keyed by names; accepts string views for lookup.
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
  bool operator()(std::u16string_view a, std::u16string_view b) const {
    return CompareNoCase(a, b) < 0;
  }
};

// Sorts `items` by the name each carries in `member`, ignoring case; items of equal names keep
// their order. An insertion sort: the tables are short.
template <typename T>
void StableSortByName(std::vector<T>& items, std::string T::*member) {
  for (size_t i = 1; i < items.size(); ++i)
    for (size_t j = i; j > 0 && NoCaseLess()(items[j].*member, items[j - 1].*member); --j)
      std::swap(items[j], items[j - 1]);
}

}  // namespace vx::lang

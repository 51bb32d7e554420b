/*
 * Computes the sorted order of names as indexes, leaving the names themselves in place.
 */
#include "lang/no_case.h"

#include <algorithm>
#include <numeric>

namespace vx::lang {

std::vector<size_t> NoCaseOrder(const std::vector<std::string_view>& names) {
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Equal names keep their input order: "b", "A", "B" gives 1, 0, 2.
  std::stable_sort(order.begin(), order.end(),
                   [&names](size_t a, size_t b) { return NoCaseLess()(names[a], names[b]); });
  return order;
}

}  // namespace vx::lang

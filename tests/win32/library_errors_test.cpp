// The program's own throw helpers for the standard library say what the library's would: the
// faults a container or a string reports reach std::exception's handlers with the library's
// text, the numbers filled in.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

struct LibraryFault {
  const char* name;
  std::function<void()> fault;
  const char* text;
};

// The fault's text. The library's own helpers would throw std::logic_error or a kind of it:
// seen here, the program's helpers were not the ones linked.
std::string WhatItSays(const std::function<void()>& fault) {
  try {
    fault();
  } catch (const std::logic_error&) {
    return "(the library's own helper)";
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(LibraryErrors, SayWhatTheLibrarySays) {
  const char* volatile no_text = nullptr;
  const LibraryFault faults[] = {
      {"a substring past the end", [] { (void)std::string("abc").substr(5); },
       "basic_string::substr: __pos (which is 5) > this->size() (which is 3)"},
      {"an element past the end", [] { (void)std::vector<int>(2).at(3); },
       "vector::_M_range_check: __n (which is 3) >= this->size() (which is 2)"},
      {"the largest index", [] { (void)std::vector<int>(2).at(SIZE_MAX); },
       SIZE_MAX == UINT64_MAX
           ? "vector::_M_range_check: __n (which is 18446744073709551615) >= this->size() "
             "(which is 2)"
           : "vector::_M_range_check: __n (which is 4294967295) >= this->size() (which is 2)"},
      {"a string from no text", [&] { std::string s(no_text); },
       "basic_string: construction from null is not valid"},
      {"a vector beyond its limit",
       [] {
         std::vector<int> v;
         v.reserve(v.max_size() + 1);
       },
       "vector::reserve"},
  };
  for (const LibraryFault& f : faults) EXPECT_EQ(WhatItSays(f.fault), f.text) << f.name;
}

// The allocation faults keep the standard types, which carry no text of their own.
TEST(LibraryErrors, AllocationFaultsKeepTheirTypes) {
  auto thrown = [](size_t n) -> std::string {
    try {
      (void)std::allocator<int>().allocate(n);
    } catch (const std::bad_alloc& e) {
      return typeid(e) == typeid(std::bad_array_new_length) ? "bad_array_new_length"
             : typeid(e) == typeid(std::bad_alloc)          ? "bad_alloc"
                                                            : "another type";
    }
    return "(nothing thrown)";
  };
  EXPECT_EQ(thrown(SIZE_MAX / 2), "bad_array_new_length");     // more bytes than there are
  EXPECT_EQ(thrown(SIZE_MAX / sizeof(int) - 1), "bad_alloc");  // more than may be asked for
}

}  // namespace

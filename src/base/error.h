// The program's error: an exception that carries only a message text, in UTF-16.
#pragma once

#include <exception>
#include <string>

#include "base/text.h"

namespace vx {

class Error : public std::exception {
 public:
  explicit Error(Utf16 message);
  explicit Error(const char16_t* message);
  const Utf16& message() const { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  Utf16 message_;
  std::string utf8_;
};

}  // namespace vx

// The standard library's throw helpers (std::__throw_length_error and the others) for the
// statically linked program. The library's own definitions live in one object, and the
// exceptions they make (std::logic_error and its kin) hold their text in the old string type:
// linking them brings that whole string class along, and with it a random device and a second
// copy of the new string's code, about 80 KB the program never runs (the linker keeps every
// function its unwind tables name). The definitions here stand in for all of them.
//
// Each helper throws what the library's would, with the same text; the exceptions that carry a
// text (the logic and runtime errors) are one type of the program's own, derived from
// std::exception. Nothing in the program catches them by their standard type: they mean a fault
// in the program, and reach the handlers of std::exception like any other error, with what()
// saying what the library would have said.
#include <bits/functexcept.h>

#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

class LibraryError final : public std::exception {
 public:
  // The text is kept in the exception itself: throwing allocates nothing more than the
  // exception, also when memory is short.
  LibraryError(const char* format, va_list args) noexcept { Format(format, args); }
  explicit LibraryError(const char* text) noexcept { Append(text); }

  const char* what() const noexcept override { return text_; }

 private:
  void Put(char c) noexcept {
    if (length_ + 1 < sizeof(text_)) text_[length_++] = c;
    text_[length_] = '\0';
  }

  void Append(const char* text) noexcept {
    for (; text && *text; ++text) Put(*text);
  }

  void AppendNumber(size_t value) noexcept {
    char digits[3 * sizeof(size_t)];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    while (n) Put(digits[--n]);
  }

  // The library formats its range messages with "%s" (a name), "%zu" (a size) and "%%"; any
  // other '%' stands for itself.
  void Format(const char* format, va_list args) noexcept {
    for (const char* p = format; p && *p; ++p) {
      if (p[0] == '%' && p[1] == 's') {
        Append(va_arg(args, const char*));
        ++p;
      } else if (p[0] == '%' && p[1] == 'z' && p[2] == 'u') {
        AppendNumber(va_arg(args, size_t));
        p += 2;
      } else if (p[0] == '%' && p[1] == '%') {
        Put('%');
        ++p;
      } else {
        Put(*p);
      }
    }
  }

  char text_[512] = {};
  size_t length_ = 0;
};

}  // namespace

namespace std {

void __throw_bad_exception() {
  throw bad_exception();
}

void __throw_bad_alloc() {
  throw bad_alloc();
}

void __throw_bad_array_new_length() {
  throw bad_array_new_length();
}

void __throw_bad_cast() {
  throw bad_cast();
}

void __throw_bad_typeid() {
  throw bad_typeid();
}

void __throw_logic_error(const char* text) {
  throw LibraryError(text);
}

void __throw_domain_error(const char* text) {
  throw LibraryError(text);
}

void __throw_invalid_argument(const char* text) {
  throw LibraryError(text);
}

void __throw_length_error(const char* text) {
  throw LibraryError(text);
}

void __throw_out_of_range(const char* text) {
  throw LibraryError(text);
}

void __throw_out_of_range_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LibraryError error(format, args);
  va_end(args);
  throw error;
}

void __throw_runtime_error(const char* text) {
  throw LibraryError(text);
}

void __throw_range_error(const char* text) {
  throw LibraryError(text);
}

void __throw_overflow_error(const char* text) {
  throw LibraryError(text);
}

void __throw_underflow_error(const char* text) {
  throw LibraryError(text);
}

}  // namespace std

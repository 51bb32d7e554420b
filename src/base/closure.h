// Callbacks that hold what they call in place.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace vx {

// A callback (an event handler, say): a function object small enough to be held in place and
// copied as bytes, such as a lambda that captures references, `this` or a member function
// pointer; it owns nothing. Empty until one is assigned.
template <typename Signature>
class Closure;

template <typename Result, typename... Args>
class Closure<Result(Args...)> {
 public:
  Closure() = default;
  Closure(std::nullptr_t) {}  // clears, as with std::function
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<Result, F&, Args...> &&
                                                    !std::is_same_v<std::decay_t<F>, Closure>>>
  Closure(F f) {
    static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                  "a handler holds no resources: capture references or pointers");
    static_assert(sizeof(F) <= sizeof(held_) && alignof(F) <= alignof(void*),
                  "a handler captures at most three pointers' worth");
    ::new (static_cast<void*>(held_)) F(f);
    call_ = [](void* held, Args... args) -> Result { return (*static_cast<F*>(held))(args...); };
  }

  explicit operator bool() const { return call_ != nullptr; }
  Result operator()(Args... args) const { return call_(held_, args...); }

 private:
  alignas(void*) mutable unsigned char held_[3 * sizeof(void*)] = {};
  Result (*call_)(void* held, Args... args) = nullptr;
};

}  // namespace vx

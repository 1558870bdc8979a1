// Result<T>: a value or an error (a numeric code plus a static message naming the component).
// Parsers, codecs and transports return this inside; exported edges translate it to their codes.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace brivon {

struct Error {
  int code = -1;
  // Static text, "component: what went wrong"; never owned, never freed.
  const char* message = "error";
  // Optional detail (a path, a name); owned.
  std::string detail;

  std::string text() const { return detail.empty() ? std::string(message) : std::string(message) + ": " + detail; }
};

inline Error make_error(int code, const char* message, std::string detail = {}) {
  return Error{code, message, std::move(detail)};
}

// E is the error type; a library whose callers branch on what went wrong gives its own.
template <typename T, typename E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const E& error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), ok_(false) {}

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const E& error() const { assert(!ok_); return error_; }

 private:
  E error_;
  bool ok_ = true;
};

using Status = Result<void>;

}  // namespace brivon

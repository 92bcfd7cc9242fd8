#pragma once
// The failure of a step: nothing when it succeeded, otherwise its text. Every
// layer below the key store's result codes reports with it; the key store
// turns it into code 2 with that text. It reads like an optional text:
// `if (auto err = Step()) Report(*err);`.
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace support {

class [[nodiscard]] Failure {
 public:
  Failure() = default;
  explicit Failure(std::string text) : text_(std::move(text)), failed_(true) {}

  explicit operator bool() const { return failed_; }
  const std::string& Text() const { return text_; }
  const std::string& operator*() const { return text_; }
  const std::string* operator->() const { return &text_; }

  friend bool operator==(const Failure& f, std::string_view text) { return f.failed_ && f.text_ == text; }
  friend bool operator==(const Failure& a, const Failure& b) = default;
  friend std::ostream& operator<<(std::ostream& out, const Failure& f) {
    return out << (f.failed_ ? f.text_ : std::string("(none)"));
  }

 private:
  std::string text_;
  bool failed_ = false;
};

// The inner failure's text behind a text of our own: "what: inner".
inline Failure Wrapped(std::string_view what, const Failure& inner) {
  return Failure(std::string(what) + inner.Text());
}

// A value with the failure of the step that made it (`auto [value, err] = ...`).
template <class T>
struct [[nodiscard]] ValueWithFailure {
  T value{};
  Failure err;
};

}  // namespace support

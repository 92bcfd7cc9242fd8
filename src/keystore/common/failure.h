#pragma once
// A plain failure value of a lower layer (hashing, random source, word list):
// empty when the step succeeded, otherwise the failure's text. Operations of
// the key store turn it into a result code 2 with that text.
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace keystore {

class Failure {
 public:
  Failure() = default;
  explicit Failure(std::string text) : text_(std::move(text)), failed_(true) {}

  explicit operator bool() const { return failed_; }
  const std::string& Text() const { return text_; }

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
struct Outcome {
  T value{};
  Failure err;
};

}  // namespace keystore

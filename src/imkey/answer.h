#pragma once
// The outcome of an imkey command: its JSON line, or the text of its one-line
// error. The line is built in secret memory: it may hold words, seeds and
// private keys.
#include <string>

#include "json/codec.h"
#include "keystore/common/bytes.h"
#include "keystore/result/error.h"

namespace json {

template <>
struct Codec<keystore::SecretText> {
  static bool empty(const keystore::SecretText& v) { return v.empty(); }
  template <class Out>
  static void write(Out& out, const keystore::SecretText& v) {
    appendString(out, v.view());
  }
};

}  // namespace json

namespace keystore::cli {

struct Answer {
  SecretText json;
  std::string error;
};

template <class R>
Answer Print(const R& record) {
  Answer answer;
  json::write(answer.json, record);
  return answer;
}
inline Answer Refuse(std::string error) { return {{}, std::move(error)}; }

// The text of a failed result: its message, or the result itself when it has none.
inline std::string ResultText(const ERROR& err) { return err.Msg.empty() ? err.String() : err.Msg; }

}  // namespace keystore::cli

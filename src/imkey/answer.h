#pragma once
// The outcome of an imkey command: its JSON line, or the text of its one-line
// error.
#include <string>

#include "json/codec.h"
#include "keystore/result/error.h"

namespace keystore::cli {

struct Answer {
  std::string json;
  std::string error;
};

template <class R>
Answer Print(const R& record) {
  return {json::encode(record), {}};
}
inline Answer Refuse(std::string error) { return {{}, std::move(error)}; }

// The text of a failed result: its message, or the result itself when it has none.
inline std::string ResultText(const ERROR& err) { return err.Msg.empty() ? err.String() : err.Msg; }

}  // namespace keystore::cli

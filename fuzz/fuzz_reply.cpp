// A reply of the test endpoint: the envelope with the "data" of one
// operation of the catalogue, chosen by the first byte, decoded as the
// driver decodes it. A decoded reply written again (as log lines write it)
// reads back to the same text.
#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "harness.h"
#include "wire/catalogue.h"
#include "wire/envelope.h"

namespace {

template <class Reply>
void DecodeReply(std::string_view body) {
  wire::HttpRespond_st<Reply> respond;
  if (!json::decode(body, respond)) fuzz::RequireJsonRoundTrip(respond, "a decoded reply reads back to itself");
}

using Decoder = void (*)(std::string_view);
template <class Rpc>
using ReplyOf = typename std::remove_cvref_t<Rpc>::Reply;

// Every operation of the catalogue, and the list form of "ReadBlacklist".
const auto kDecoders = std::apply(
    [](const auto&... rpc) {
      return std::array<Decoder, sizeof...(rpc) + 1>{&DecodeReply<ReplyOf<decltype(rpc)>>...,
                                                     &DecodeReply<ReplyOf<decltype(wire::kReadBlacklistAll)>>};
    },
    wire::kCatalogue);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kDecoders[data[0] % kDecoders.size()](fuzz::Text(data + 1, size - 1));
  return 0;
}

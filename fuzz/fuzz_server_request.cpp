// imtest-server's requests: bodies separated by NUL bytes, handled in order
// by the endpoint on a database of their own, as POST /test_model hands them
// over. Every answer is a reply envelope; none is an internal error; and the
// data of every successful answer reads as the driver reads that operation's
// reply.
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

#include "harness.h"
#include "wire/catalogue.h"
#include "wire/envelope.h"
#include "server/endpoint.h"

namespace {

// Requests taken from one input, so that later ones find what earlier ones stored.
constexpr int kMaxRequests = 16;

template <class Rpc>
using ReplyOf = typename std::remove_cvref_t<Rpc>::Reply;

// Whether a reply type of the operation `type` decodes `body` (true for a
// name outside the catalogue).
bool DriverReads(std::string_view type, const std::string& body) {
  bool known = false;
  bool read = false;
  const auto tryRpc = [&](const auto& rpc) {
    if (rpc.name != type) return;
    known = true;
    wire::HttpRespond_st<ReplyOf<decltype(rpc)>> respond;
    read = read || !json::decode(body, respond);
  };
  std::apply([&](const auto&... rpc) { (tryRpc(rpc), ...); }, wire::kCatalogue);
  tryRpc(wire::kReadBlacklistAll);
  return !known || read;
}

void Handle(const server::Endpoint& endpoint, std::string_view body) {
  const server::HttpAnswer answer = endpoint.Handle(body);
  wire::HttpRespond_st<json::Document> respond;
  fuzz::Require(!json::decode(answer.body, respond), "every answer is a reply envelope");
  fuzz::Require(answer.status != 500, "no request makes an internal error");
  if (answer.status != 200 || respond.Code != server::kOk) return;
  wire::HttpRequest_TestModel_st request;
  fuzz::Require(!json::decode(body, request), "a request answered with success is an envelope");
  fuzz::Require(DriverReads(request.Type, answer.body), "the driver reads every successful answer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  server::Database db(":memory:");
  const server::Endpoint endpoint(db);
  std::string_view rest = fuzz::Text(data, size);
  for (int i = 0; i < kMaxRequests && !rest.empty(); ++i) {
    const std::size_t end = rest.find('\0');
    Handle(endpoint, rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return 0;
}

/*
 * Turns one request body into an HTTP answer. The constructor fills the registry with each area's
 * operations, and Handle checks the envelope, looks its "type" up there, decodes "data", runs the
 * operation in a Transaction with the operation's access and commits. Every failure becomes a
 * failure envelope, with the HTTP status chosen by the kind of failure.
 */
#include "server/endpoint.h"

#include <chrono>

#include "wire/envelope.h"
#include "server/areas.h"

namespace server {
namespace {

std::int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// `data` is the reply value's JSON text, empty for null.
std::string envelope(std::int64_t code, std::string_view message, std::string data) {
  return json::encode(
      wire::HttpRespond_st<json::RawText>{code, std::string(message), nowMillis(), json::RawText{std::move(data)}});
}

}  // namespace

std::string FailureEnvelope(std::int64_t code, std::string_view message) { return envelope(code, message, {}); }

Endpoint::Endpoint(Database& db) : db_(db) {
  AddUserArea(registry_);
  AddContactArea(registry_);
  AddDeviceArea(registry_);
  AddGroupArea(registry_);
  AddMessageArea(registry_);
  AddFavoriteArea(registry_);
}

HttpAnswer Endpoint::Handle(std::string_view body, std::chrono::steady_clock::time_point arrived) const {
  wire::HttpRequest_TestModel_st request;
  if (const auto err = json::decode(body, request))
    return {400, FailureEnvelope(kBadRequest, "the body is not a request envelope: " + *err)};
  if (request.Type.empty()) return {400, FailureEnvelope(kBadRequest, "the envelope has no \"type\"")};
  if (request.Data.empty()) return {400, FailureEnvelope(kBadRequest, "the envelope has no \"data\"")};
  const Registry::Operation* operation = registry_.Find(request.Type);
  // A well-formed envelope with an unknown type is HTTP 200 with kNotFound inside; only a
  // malformed envelope gets 400.
  if (!operation) return {200, FailureEnvelope(kNotFound, "unknown operation " + Quoted(request.Type))};
  try {
    // Decoding comes before the Transaction, so bad data never takes a connection or the write
    // mutex.
    const std::any decoded = operation->decode(request.Data);
    Transaction tx(db_, operation->access);
    std::string reply = operation->run(tx, decoded);
    // If run throws, Commit is skipped and the Transaction's destructor rolls back.
    tx.Commit();
    return {200, envelope(kOk, "ok", std::move(reply))};
  } catch (const Refused& refused) {
    return {200, FailureEnvelope(refused.code, refused.what())};
  } catch (const StorageError& e) {
    // SQLite's own message: it names a rule or a state, never the statement.
    if (e.Busy()) {
      // Busy: the answer carries only `again`, so the request runs again after that pause with the
      // same `arrived`, until BusyPause gives up after 5 s and 503 follows.
      if (const auto pause = BusyPause(arrived)) {
        HttpAnswer later;
        later.again = *pause;
        return later;
      }
      return {503, FailureEnvelope(kUnavailable, std::string("the database is busy: ") + e.what())};
    }
    if (e.Constraint()) return {200, FailureEnvelope(kConflict, std::string("the change breaks a rule: ") + e.what())};
    return {500, FailureEnvelope(kInternal, std::string("storage failure: ") + e.what())};
  } catch (const std::exception&) {
    // A fault of this program; its text may name the statement.
    return {500, FailureEnvelope(kInternal, "internal error")};
  }
}

}  // namespace server

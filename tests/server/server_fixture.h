#pragma once
// An imtest-server inside the test process on 127.0.0.1 and a free port, a
// client that posts envelopes to it, and tables of steps: operation, request
// data, and the code and reply data (or message) expected.
#include <gtest/gtest.h>
#include <httplib.h>

#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "wire/envelope.h"
#include "json/codec.h"
#include "server/server.h"

namespace testsupport {

// `text` with the numbers of "CTime" and "UTime" shown as T.
inline std::string HideRowTimes(const std::string& text) {
  static const std::regex times(R"re("(CTime|UTime)":\d+)re");
  return std::regex_replace(text, times, "\"$1\":T");
}

// A reply value as the server writes it, row times hidden.
template <class T>
std::string Json(const T& value) {
  return HideRowTimes(json::encode(value));
}

struct Reply {
  int status = 0;
  std::int64_t code = 0;
  std::string message;
  std::string data;  // the JSON text of "data", row times hidden
  std::string raw;   // the same with the times
};

struct Step {
  std::string type;
  std::string data;  // the request record's JSON text
  std::int64_t code;
  std::string expected;  // with code 200 the reply data, else a part of the message
};

class ServerFixture {
 public:
  explicit ServerFixture(const std::string& db = ":memory:")
      : server({"127.0.0.1", 0}, db), client("127.0.0.1", server.Port()) {}

  // Posts `body` as it stands; every answer must be a reply envelope.
  Reply PostBody(const std::string& body, const std::string& path = "/test_model") {
    const auto result = client.Post(path, body, "application/json");
    if (!result) {
      ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
      return {};
    }
    return Envelope(result->status, result->body);
  }

  Reply Post(const std::string& type, const std::string& data) {
    return PostBody(json::encode(wire::HttpRequest_TestModel_st{type, data}));
  }

  // An answer body must hold the four keys of the envelope, no others, in order.
  static Reply Envelope(int status, const std::string& body) {
    Reply reply;
    reply.status = status;
    const auto doc = nlohmann::ordered_json::parse(body, nullptr, false);
    std::vector<std::string> keys;
    if (doc.is_object())
      for (const auto& item : doc.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "message", "timestamp", "data"})) << body;
    wire::HttpRespond_st<json::Document> envelope;
    EXPECT_FALSE(json::decode(body, envelope)) << body;
    EXPECT_GT(envelope.Timestamp, 0) << body;
    reply.code = envelope.Code;
    reply.message = envelope.Msg;
    reply.raw = envelope.Data.dump();
    reply.data = HideRowTimes(reply.raw);
    return reply;
  }

  // Writes users with these addresses, each at version 1.
  void AddUsers(std::initializer_list<const char*> addrs) {
    for (const char* addr : addrs) Run({{"WriteUser", json::encode(data::User{.Addr = addr}), 200, "1"}});
  }

  void Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.type + " " + step.data);
      const Reply reply = Post(step.type, step.data);
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(reply.code, step.code) << reply.message;
      if (step.code == 200) {
        EXPECT_EQ(reply.data, step.expected);
      } else {
        EXPECT_NE(reply.message.find(step.expected), std::string::npos) << reply.message;
        EXPECT_EQ(reply.data, "null");
      }
    }
  }

  server::Server server;
  httplib::Client client;
};

}  // namespace testsupport

// The envelope: every kind of bad request gets a reply envelope with a code
// and a message, at the HTTP status its kind calls for.
#include "server/endpoint.h"

#include "server/server_fixture.h"

namespace {

using namespace testsupport;

// Each case pairs a raw body with an HTTP status, an envelope code and a piece of the message. A
// body that is not an envelope with a string type and a string data gets HTTP 400. Once both are
// read, HTTP is 200 and the failure is carried in the code: 404 for an unknown type, matched
// exactly so "ping" is unknown, and 400 for data that does not decode as the operation's request.
// Unknown members in the data are ignored, as the last Ping shows.
TEST(ServerEndpoint, EveryBadRequestGetsAnEnvelopeWithItsCode) {
  struct Case {
    const char* body;
    int status;
    std::int64_t code;
    const char* message;  // a part of it
  } cases[] = {
      {"", 400, 400, "the body is not a request envelope"},
      {"not json", 400, 400, "the body is not a request envelope: [json.exception.parse_error"},
      {"[1,2]", 400, 400, "the body is not a request envelope: json: cannot unmarshal array"},
      {"null", 400, 400, R"(no "type")"},
      {R"({"data":"{}"})", 400, 400, R"(no "type")"},
      {R"({"type":5,"data":"{}"})", 400, 400, "cannot unmarshal number 5 into type"},
      {R"({"type":"Ping"})", 400, 400, R"(no "data")"},
      {R"({"type":"Ping","data":{}})", 400, 400, "cannot unmarshal object into data"},
      {R"({"type":"NoSuchThing","data":"{}"})", 200, 404, R"(unknown operation "NoSuchThing")"},
      {R"({"type":"ping","data":"{}"})", 200, 404, R"(unknown operation "ping")"},
      {R"({"type":"ReadUser","data":"{"})", 200, 400, "data of ReadUser is not its request: [json.exception"},
      {R"({"type":"ReadUser","data":"[]"})", 200, 400, "data of ReadUser is not its request: json: cannot"},
      {R"({"type":"ReadUser","data":"{\"addr\":5}"})", 200, 400,
       "data of ReadUser is not its request: json: cannot unmarshal number 5 into addr of type string"},
      {R"({"type":"WriteDevice","data":"{\"user_addr\":\"A\",\"mid\":\"m\",\"online\":1.5}"})", 200, 400,
       "into online of type"},
      {R"({"type":"ReadContacts","data":"{\"user_addr\":\"A\",\"version\":\"3\"}"})", 200, 400,
       "cannot unmarshal string into version of type int64"},
      {R"({"type":"Ping","data":"{\"x\":1}"})", 200, 200, "ok"},
  };
  // One server takes every case, so each bad body must leave it able to serve the next.
  ServerFixture f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const Reply reply = f.PostBody(c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.code, c.code);
    // Only a substring is checked, so parser detail after it may vary.
    EXPECT_NE(reply.message.find(c.message), std::string::npos) << reply.message;
  }
}

// A 5000-character unknown type still gets a 404, with a message kept under 200 bytes instead of
// quoting the whole name.
TEST(ServerEndpoint, AQuotedTypeIsCutShort) {
  ServerFixture f;
  const std::string type(5000, 'x');
  const Reply reply = f.Post(type, "{}");
  EXPECT_EQ(reply.code, 404);
  EXPECT_LT(reply.message.size(), 200u) << reply.message;
}

TEST(ServerEndpoint, BodiesUpToTheLimitAreTakenLargerOnesRefused) {
  ServerFixture f;
  // A WriteUser envelope of exactly `size` bytes, filled up by a member the
  // request record does not have (a text member is bounded on its own).
  const auto bodyOf = [](std::size_t size) {
    // Builds the envelope around a data string whose unknown member fill holds `fill` letters n;
    // each n adds exactly one byte because it needs no escape.
    const auto make = [](std::size_t fill) {
      return json::encode(wire::HttpRequest_TestModel_st{
          "WriteUser", R"({"addr":"A","fill":")" + std::string(fill, 'n') + R"("})"});
    };
    // The overhead is the envelope's size with an empty fill, so size minus it is the fill that
    // makes the total exactly size. For example, an overhead of 60 and a size of 100 give 40
    // letters. size must not be below the overhead.
    const std::size_t overhead = make(0).size();
    return make(size - overhead);
  };
  const std::string atLimit = bodyOf(server::kMaxBodyBytes);
  ASSERT_EQ(atLimit.size(), server::kMaxBodyBytes);
  Reply reply = f.PostBody(atLimit);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.code, 200) << reply.message;
  // One byte past the limit is refused with 413 in both the HTTP status and the envelope code.
  reply = f.PostBody(bodyOf(server::kMaxBodyBytes + 1));
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.code, 413);
  EXPECT_EQ(reply.message, "the body is larger than 1048576 bytes");
  // A refused body does not stop the server from answering the next request.
  EXPECT_EQ(f.Post("ReadUser", R"({"addr":"A"})").code, 200) << "still serving";
}

// A POST to another path and a GET to the right path both get a 404 envelope. Envelope turns the
// raw GET reply into the same Reply shape the POST helpers give.
TEST(ServerEndpoint, OtherPathsAndMethodsGetAnEnvelope) {
  ServerFixture f;
  const Reply post = f.PostBody(R"({"type":"Ping","data":"{}"})", "/other");
  EXPECT_EQ(post.status, 404);
  EXPECT_EQ(post.code, 404);
  EXPECT_EQ(post.message, "no such resource: the endpoint is POST /test_model");
  const auto get = f.client.Get("/test_model");
  ASSERT_TRUE(get);
  const Reply reply = ServerFixture::Envelope(get->status, get->body);
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.code, 404);
}

}  // namespace

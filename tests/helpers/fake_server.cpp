/*
 * Runs an httplib server on a free loopback port in a background thread and answers every POST
 * with a reply chosen by the JSON body's "type" field, recording each request's body, path and
 * headers. The handler threads and the test share the scripted replies, the use counters and the
 * records under one mutex, and the accessors hand back copies. The constructor returns only once
 * the server is running, so the destructor's stop always reaches it.
 */
#include "helpers/fake_server.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

namespace testsupport {

FakeServer::FakeServer() : server_(std::make_unique<httplib::Server>()) {
  // Records and the reply choice are taken under mutex_, but the delay and the response come after
  // the lock is released, so a delayed reply does not hold up other requests or the test's reads.
  server_->Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      bodies_.push_back(req.body);
      paths_.push_back(req.path);
      std::map<std::string, std::string> headers;
      // A header name given several times keeps only the value iterated last.
      for (const auto& [name, value] : req.headers) headers[name] = value;
      headers_.push_back(std::move(headers));
      reply = replyFor(req.body);
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
  });
  // Its listen backlog is 5: clients that all reconnect at once, as teams
  // paced alike do every few requests, would lose connects to the kernel
  // and retry them a second later. Connections are kept instead.
  server_->set_keep_alive_max_count(100000);
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is lost on a server that is not running yet.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
  server_->stop();
  thread_.join();
}

std::string FakeServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeServer::OnType(const std::string& type, Reply reply) {
  std::lock_guard lock(mutex_);
  scripted_[type].push_back(std::move(reply));
}

void FakeServer::SetDefault(Reply reply) {
  std::lock_guard lock(mutex_);
  default_ = std::move(reply);
}

// Called with mutex_ held. A body that is not JSON, not an object, or has no string "type" gets
// the empty type, which matches only replies scripted for "". With three replies scripted for one
// type, used_ climbs 0, 1, 2, 3 and the index min(next, 2) picks the first, second, third, then
// the third again.
FakeServer::Reply FakeServer::replyFor(const std::string& body) {
  const auto envelope = nlohmann::json::parse(body, nullptr, false);
  const std::string type = envelope.is_object() && envelope.value("type", nlohmann::json()).is_string()
                               ? envelope["type"].get<std::string>()
                               : std::string();
  const auto found = scripted_.find(type);
  if (found == scripted_.end() || found->second.empty()) return default_;
  std::size_t& next = used_[type];
  const Reply& reply = found->second[std::min(next, found->second.size() - 1)];
  ++next;
  return reply;
}

std::vector<std::string> FakeServer::Bodies() const {
  std::lock_guard lock(mutex_);
  return bodies_;
}

std::vector<std::string> FakeServer::Paths() const {
  std::lock_guard lock(mutex_);
  return paths_;
}

std::vector<std::map<std::string, std::string>> FakeServer::Headers() const {
  std::lock_guard lock(mutex_);
  return headers_;
}

}  // namespace testsupport

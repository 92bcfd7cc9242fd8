#pragma once
// An IM test endpoint inside the test process, on 127.0.0.1 and a free port:
// scripted replies per operation type, delays and HTTP faults, and a record
// of every request body it received.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

class FakeServer {
 public:
  struct Reply {
    int status = 200;
    std::string body = R"({"code":200})";
    std::chrono::milliseconds delay{0};
  };

  FakeServer();
  ~FakeServer();

  // "127.0.0.1:PORT", the text for "服务器地址".
  std::string Address() const;

  // The reply for requests whose envelope "type" is `type`; replies given
  // several times for one type are used in turn, the last one repeats.
  void OnType(const std::string& type, Reply reply);
  void SetDefault(Reply reply);

  std::vector<std::string> Bodies() const;
  std::vector<std::string> Paths() const;
  std::vector<std::map<std::string, std::string>> Headers() const;

 private:
  Reply replyFor(const std::string& body);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  Reply default_;
  std::map<std::string, std::vector<Reply>> scripted_;
  std::map<std::string, std::size_t> used_;
  std::vector<std::string> bodies_;
  std::vector<std::string> paths_;
  std::vector<std::map<std::string, std::string>> headers_;
};

}  // namespace testsupport

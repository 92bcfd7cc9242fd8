#pragma once
// An IM test endpoint on 127.0.0.1 and a free port that misbehaves on
// purpose: per request it gives a good reply or one of the faults a real
// server or proxy shows, chosen by a script or by a seeded generator. It
// speaks HTTP/1.1 with keep-alive and counts every reply it chose.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "helpers/raw_server.h"

namespace testsupport {

enum class Fault {
  None,           // a good reply: status 200, code 200
  Status500,      // status 500 with the body "oops"
  CutHeaders,     // half the status line and headers of a good reply, then the connection closes
  CutBody,        // the headers of a good reply, half its body, then the connection closes
  Stall,          // no answer at all; the connection stays open until the client leaves
  StallBody,      // the headers of a good reply, half its body, then nothing until the client leaves
  TruncatedJson,  // status 200 and the first half of a good reply's JSON
  InvalidJson,    // status 200 and a body that is not JSON
  WrongCode,      // status 200 and {"code":503,"message":"busy"}
  Slow,           // a good reply after FaultPlan::slow
};

// Every kind but None.
inline constexpr Fault kFaults[] = {Fault::Status500,   Fault::CutHeaders, Fault::CutBody,
                                    Fault::Stall,       Fault::StallBody,  Fault::TruncatedJson,
                                    Fault::InvalidJson, Fault::WrongCode,  Fault::Slow};

const char* FaultName(Fault fault);

struct FaultPlan {
  // Only requests whose envelope "type" is this get faults; empty: every request.
  std::string type;
  // Faults for those requests in turn; once used up, good replies.
  std::vector<Fault> script;
  // Without a script: each such request gets a fault with this chance, its
  // kind drawn evenly from kFaults by a generator seeded with `seed`.
  double chance = 0;
  std::uint32_t seed = 1;
  // The delay of Fault::Slow; keep it well below the client's time-out.
  std::chrono::milliseconds slow{100};
};

class FaultServer {
 public:
  explicit FaultServer(FaultPlan plan);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  // "127.0.0.1:PORT", the text for "服务器地址".
  std::string Address() const;

  // How many requests of operation `type` (empty: of any) got `fault`.
  int Count(Fault fault, const std::string& type = "") const;
  // How many requests of operation `type` (empty: any) arrived.
  int Requests(const std::string& type = "") const;

 private:
  void serve(support::UniqueFd connection);
  Fault choose(const std::string& type);
  void forget(int fd);

  const FaultPlan plan_;
  int port_ = 0;  // before the listener, which sets it
  support::UniqueFd listener_;

  mutable std::mutex mutex_;
  std::mt19937 random_;
  std::size_t scripted_ = 0;  // script entries used
  std::map<std::pair<Fault, std::string>, int> counts_;
  std::set<int> open_;  // connections still served
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace testsupport

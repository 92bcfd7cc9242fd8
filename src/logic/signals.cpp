#include "logic/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "logic/test.h"

namespace logic {
namespace {

// A signal handler can reach only globals: the handler writes the signal
// number into this pipe and the watcher thread acts on it.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

void setHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

StopOnSignals::StopOnSignals(Test_cl& test) : test_(test) {
  if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
  watcher_ = std::thread([this] { watch(); });
  setHandler(onSignal);
}

StopOnSignals::~StopOnSignals() {
  if (!watcher_.joinable()) return;
  setHandler(SIG_DFL);
  const char wake = 0;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &wake, 1);
  watcher_.join();
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
}

void StopOnSignals::watch() {
  bool stopping = false;
  for (;;) {
    char signal = 0;
    const ssize_t n = ::read(signalPipe[0], &signal, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || signal == 0) return;
    if (stopping) {
      std::fflush(stdout);
      ::_exit(128 + signal);
    }
    stopping = true;
    // Said before the stop: a stopped run may end, and log its end, at once.
    test_.Log(LOG_CRUCIAL, List("收到停止信号，测试将在当前任务后中止", static_cast<int>(signal)));
    test_.StopRun();
  }
}

}  // namespace logic

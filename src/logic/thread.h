#pragma once
// The engine's event-loop threads. Their stacks are sized for what a task
// does between two suspensions (HTTP, JSON), not the system's default 8 MiB
// of address space each.
#include <pthread.h>

#include <functional>

namespace logic {

class Thread {
 public:
  Thread() = default;
  // Starts `body`. Throws std::system_error when the system refuses a thread.
  explicit Thread(std::function<void()> body);
  // Joins a thread that was not joined.
  ~Thread();
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;

  void Join();

 private:
  pthread_t id_{};
  bool joinable_ = false;
};

}  // namespace logic

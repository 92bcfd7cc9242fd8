/*
 * Starts a POSIX thread with a fixed stack size to run a function moved into it, and joins that
 * thread on Join, destruction or move-assignment. The function is copied to the heap and handed to
 * the new thread, which frees it after running. joinable_ records whether a join is still owed,
 * and a move passes it on so only one object joins.
 */
#include "logic/thread.h"

#include <memory>
#include <system_error>
#include <utility>

namespace logic {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented frames are several times larger.
constexpr std::size_t kStackSize = 4 << 20;
#else
constexpr std::size_t kStackSize = 1 << 20;
#endif

void* runBody(void* arg) {
  // Takes over the heap function the constructor released, freeing it once the body returns.
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

// Destroys the attributes on every way out of the constructor.
struct Attributes {
  pthread_attr_t attr;
  Attributes() { pthread_attr_init(&attr); }
  ~Attributes() { pthread_attr_destroy(&attr); }
};

}  // namespace

Thread::Thread(std::function<void()> body) {
  Attributes attributes;
  if (const int error = pthread_attr_setstacksize(&attributes.attr, kStackSize); error != 0)
    throw std::system_error(error, std::generic_category(), "pthread_attr_setstacksize");
  // On the heap so the body outlives this constructor; if pthread_create fails, owned still frees
  // it as the exception leaves.
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  if (const int error = pthread_create(&id_, &attributes.attr, runBody, owned.get()); error != 0)
    throw std::system_error(error, std::generic_category(), "pthread_create");
  (void)owned.release();  // the thread owns it now
  joinable_ = true;
}

Thread::~Thread() { Join(); }

// The source's flag is cleared so only this object joins the thread.
Thread::Thread(Thread&& other) noexcept : id_(other.id_), joinable_(std::exchange(other.joinable_, false)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Joins the thread this object already runs before taking the other's, so none is left
    // unjoined.
    Join();
    id_ = other.id_;
    joinable_ = std::exchange(other.joinable_, false);
  }
  return *this;
}

void Thread::Join() {
  if (joinable_) pthread_join(id_, nullptr);
  // Cleared in every case, so a second Join or the destructor does nothing.
  joinable_ = false;
}

}  // namespace logic

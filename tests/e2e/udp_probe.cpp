// Loaded into a program with LD_PRELOAD: every datagram it sends from an
// IPv4 or IPv6 socket adds a line to the file that IMTEST_UDP_PROBE_FILE
// names. The calls then go on to the C library as usual.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {

bool InternetDatagrams(int fd) {
  int type = 0;
  socklen_t typeLength = sizeof type;
  sockaddr_storage local{};
  socklen_t localLength = sizeof local;
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_DGRAM &&
         ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
         (local.ss_family == AF_INET || local.ss_family == AF_INET6);
}

void Note(int fd) {
  const char* path = std::getenv("IMTEST_UDP_PROBE_FILE");
  if (!path || !InternetDatagrams(fd)) return;
  const int out = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out < 0) return;
  if (::write(out, "datagram\n", 9) != 9) std::abort();  // a lost note would hide a datagram
  ::close(out);
}

template <class Function>
Function* Next(Function*, const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t send(int fd, const void* buffer, size_t length, int flags) {
  Note(fd);
  static auto* const next = Next(&send, "send");
  return next(fd, buffer, length, flags);
}

ssize_t sendto(int fd, const void* buffer, size_t length, int flags, const sockaddr* to, socklen_t toLength) {
  Note(fd);
  static auto* const next = Next(&sendto, "sendto");
  return next(fd, buffer, length, flags, to, toLength);
}

ssize_t sendmsg(int fd, const msghdr* message, int flags) {
  Note(fd);
  static auto* const next = Next(&sendmsg, "sendmsg");
  return next(fd, message, flags);
}

int sendmmsg(int fd, mmsghdr* messages, unsigned int count, int flags) {
  Note(fd);
  static auto* const next = Next(&sendmmsg, "sendmmsg");
  return next(fd, messages, count, flags);
}

}  // extern "C"

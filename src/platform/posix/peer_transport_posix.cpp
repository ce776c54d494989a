// Linux stand-in for the message-mode named pipe: SOCK_SEQPACKET Unix sockets (each send
// is one message, read whole or not at all) in a folder that only this user can open.
// The client checks the server's credentials (SO_PEERCRED) before it sends anything; the
// server drops clients of any other user.
#include "platform/peer_transport.h"

#include "platform/process_identity.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

namespace vellora::platform {
namespace {

using namespace std::chrono_literals;

// The folder of the endpoints: in the user's runtime folder when there is one, else in
// /tmp under a name of this user's own. It must be a real folder owned by this user that
// nobody else can open; one that is not (someone else made it first) is not used.
std::optional<std::string> endpoint_dir() {
  std::string dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    dir = std::string(runtime) + "/vellora-peers";
  } else {
    dir = "/tmp/vellora-peers-" + std::to_string(::getuid());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return std::nullopt;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return std::nullopt;
  if ((info.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return std::nullopt;
  return dir;
}

bool fill_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool valid_name(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

std::optional<ucred> credentials(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
  return cred;
}

class SocketChannel final : public PeerChannel {
 public:
  SocketChannel(int fd, int pid) : fd_(fd), pid_(pid), start_(process_start_stamp(pid)) {}
  ~SocketChannel() override { ::close(fd_); }

  bool send(std::string_view message) override {
    while (true) {
      const ssize_t n = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
      if (n >= 0) return static_cast<std::size_t>(n) == message.size();
      if (errno != EINTR) return false;
    }
  }

  PeerReceive receive(std::string& out, std::size_t limit, std::optional<std::chrono::milliseconds> timeout) override {
    const auto deadline =
        timeout ? std::chrono::steady_clock::now() + *timeout : std::chrono::steady_clock::time_point::max();
    while (true) {
      int wait_ms = -1;
      if (timeout) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return PeerReceive::timed_out;
        wait_ms = static_cast<int>(left.count());
      }
      pollfd entry{fd_, POLLIN, 0};
      const int ready = ::poll(&entry, 1, wait_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return PeerReceive::closed;
      }
      if (ready == 0) return PeerReceive::timed_out;
      out.resize(limit);
      // MSG_TRUNC makes recv answer the message's real length even when it was longer
      // than the buffer; the rest of it is thrown away by the system.
      const ssize_t n = ::recv(fd_, out.data(), out.size(), MSG_TRUNC);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        out.clear();
        return PeerReceive::closed;
      }
      if (n == 0) {
        out.clear();
        return PeerReceive::closed;
      }
      if (static_cast<std::size_t>(n) > limit) {
        out.clear();
        return PeerReceive::oversize;
      }
      out.resize(static_cast<std::size_t>(n));
      return PeerReceive::message;
    }
  }

  int peer_pid() const override { return pid_; }
  std::uint64_t peer_start() const override { return start_; }

 private:
  int fd_;
  int pid_;
  std::uint64_t start_;
};

class SocketListener final : public PeerListener {
 public:
  SocketListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~SocketListener() override {
    ::unlink(path_.c_str());
    ::close(fd_);
  }

  std::unique_ptr<PeerChannel> accept() override {
    while (true) {
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE || errno == ENOBUFS ||
            errno == ENOMEM) {
          if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(50ms);
          continue;
        }
        return nullptr;
      }
      const auto cred = credentials(client);
      if (!cred || cred->uid != ::getuid()) {
        ::close(client);
        continue;
      }
      return std::make_unique<SocketChannel>(client, static_cast<int>(cred->pid));
    }
  }

 private:
  int fd_;
  std::string path_;
};

// Whether something listens at `address` now (a file left by a listener that died does
// not: connecting to it is refused).
bool someone_listens(const sockaddr_un& address) {
  const int probe = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (probe < 0) return true;
  const bool listening =
      ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
  ::close(probe);
  return listening;
}

// When process `pid` started, in seconds since the epoch.
std::optional<std::time_t> process_start_time(int pid) {
  static const std::time_t boot = [] {
    std::ifstream in("/proc/stat");
    std::string key;
    long long value = 0;
    while (in >> key) {
      if (key == "btime" && (in >> value)) return static_cast<std::time_t>(value);
    }
    return std::time_t{0};
  }();
  const std::uint64_t ticks = process_start_stamp(pid);
  const long per_second = ::sysconf(_SC_CLK_TCK);
  if (boot == 0 || ticks == 0 || per_second <= 0) return std::nullopt;
  return boot + static_cast<std::time_t>(ticks / static_cast<std::uint64_t>(per_second));
}

}  // namespace

std::unique_ptr<PeerListener> listen_peer(const std::string& name) {
  const auto dir = endpoint_dir();
  if (!dir || !valid_name(name)) return nullptr;
  const std::string path = *dir + "/" + name;
  sockaddr_un address{};
  if (!fill_address(path, address)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  auto bind_it = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0; };
  bool bound = bind_it();
  if (!bound && errno == EADDRINUSE && !someone_listens(address)) {
    // Left behind by a process that died with this id: the name is free again.
    ::unlink(path.c_str());
    bound = bind_it();
  }
  if (!bound || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SocketListener>(fd, path);
}

PeerConnectResult connect_peer(const std::string& name, int pid, std::chrono::milliseconds busy_wait) {
  PeerConnectResult result;
  const auto dir = endpoint_dir();
  sockaddr_un address{};
  if (!dir || !valid_name(name) || !fill_address(*dir + "/" + name, address)) {
    result.failure = PeerConnectFailure::failed;
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + busy_wait;
  while (true) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      result.failure = PeerConnectFailure::failed;
      return result;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const auto cred = credentials(fd);
      if (!cred || cred->uid != ::getuid() || static_cast<int>(cred->pid) != pid) {
        ::close(fd);
        result.failure = PeerConnectFailure::impostor;
        return result;
      }
      result.channel = std::make_unique<SocketChannel>(fd, pid);
      return result;
    }
    const int error = errno;
    ::close(fd);
    if (error == ENOENT || error == ECONNREFUSED) {
      result.failure = PeerConnectFailure::missing;
      return result;
    }
    if (error != EAGAIN && error != EINTR) {
      result.failure = PeerConnectFailure::failed;
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      result.failure = PeerConnectFailure::busy;
      return result;
    }
    std::this_thread::sleep_for(20ms);
  }
}

std::optional<std::vector<std::string>> list_peer_endpoints(const std::string& prefix) {
  const auto dir = endpoint_dir();
  if (!dir) return std::nullopt;
  DIR* folder = ::opendir(dir->c_str());
  if (!folder) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    // A named pipe vanishes with its process; a socket file stays behind when its process
    // is killed. One whose process has gone, or whose id a later process was given (the
    // file is older than that process), is not listed.
    const std::string tail = name.substr(prefix.size());
    if (tail.find_first_not_of("0123456789") == std::string::npos && tail.size() < 10) {
      const int pid = std::atoi(tail.c_str());
      if (!process_of_this_user(pid)) continue;
      struct stat file {};
      if (::lstat((*dir + "/" + name).c_str(), &file) != 0 || !S_ISSOCK(file.st_mode)) continue;
      const auto started = process_start_time(pid);
      if (started && file.st_mtim.tv_sec + 2 < *started) continue;
    }
    names.push_back(name);
  }
  ::closedir(folder);
  return names;
}

}  // namespace vellora::platform

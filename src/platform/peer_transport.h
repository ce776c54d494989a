// The channel the program's processes of one user talk over: a listening endpoint per
// process that carries whole messages (Windows: message-mode named pipes; Linux: message-
// preserving Unix sockets in a folder only the user can open). Only the same user on the
// same machine can reach an endpoint, and a client checks who serves it before it talks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::platform {

// What one receive gave.
enum class PeerReceive {
  message,    // one whole message, within the size limit
  oversize,   // a message longer than the limit (read and thrown away)
  timed_out,  // nothing arrived in time
  closed,     // the other end closed or the channel broke
};

// One connected channel, either end, used by one thread at a time; destroying it closes
// the channel.
class PeerChannel {
 public:
  virtual ~PeerChannel() = default;
  // Sends one message whole; false when the channel is broken.
  virtual bool send(std::string_view message) = 0;
  // Receives one message of at most `limit` bytes into `out`, waiting up to `timeout`
  // (nothing: without a time limit).
  virtual PeerReceive receive(std::string& out, std::size_t limit,
                              std::optional<std::chrono::milliseconds> timeout) = 0;
  // The process id at the other end as the system reports it (0 when unknown).
  virtual int peer_pid() const = 0;
  // A stamp of when the process at the other end started, read as the channel was made
  // (0 when unknown); with peer_pid it names that one process, not a later one of the id.
  virtual std::uint64_t peer_start() const = 0;
};

// The listening endpoint of this process.
class PeerListener {
 public:
  virtual ~PeerListener() = default;
  // Waits for the next client and answers its channel; nothing when listening failed for
  // good. A fresh endpoint is already waiting for the next client when this returns.
  virtual std::unique_ptr<PeerChannel> accept() = 0;
};

// Creates this process's endpoint `name` (the first and only one of that name; a second
// listener of the same name fails). Nothing when it cannot be made.
std::unique_ptr<PeerListener> listen_peer(const std::string& name);

enum class PeerConnectFailure {
  none,
  missing,   // no endpoint of that name: its process has gone
  busy,      // every instance stayed busy for the whole wait
  impostor,  // the endpoint is not served by process `pid` of this user
  failed,    // any other failure
};

struct PeerConnectResult {
  std::unique_ptr<PeerChannel> channel;
  PeerConnectFailure failure = PeerConnectFailure::none;
};

// Connects to the endpoint `name`, which process `pid` must serve as this user (checked
// before anything is sent); while it is busy, keeps trying for up to `busy_wait`.
PeerConnectResult connect_peer(const std::string& name, int pid, std::chrono::milliseconds busy_wait);

#ifdef _WIN32
// For tests: the next `count` fresh pipe instances of this process's endpoints cannot be
// made, as when the system has run out of resources for them.
void fail_peer_instances(int count);
#endif

// The names of the endpoints that exist now and begin with `prefix`, in the order the
// system lists them (a name that is the prefix and a number names the process serving
// it; on Linux one whose process has gone is left out); nothing when they cannot be
// listed.
std::optional<std::vector<std::string>> list_peer_endpoints(const std::string& prefix);

}  // namespace vellora::platform

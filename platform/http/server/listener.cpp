#include "platform/http/server/listener.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/membarrier.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

namespace http::detail {

namespace {

std::string address_text(const sockaddr_storage& a) {
  char buf[INET6_ADDRSTRLEN];
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    ::inet_ntop(AF_INET, &v4.sin_addr, buf, sizeof buf);
    return std::string(buf) + ':' + std::to_string(ntohs(v4.sin_port));
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
  const int port = ntohs(v6.sin6_port);
  // A socket that serves both families reports an IPv4 peer as ::ffff:1.2.3.4. The last four of
  // the sixteen bytes are the IPv4 address, so it prints as on an IPv4 socket.
  if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
    ::inet_ntop(AF_INET, &v6.sin6_addr.s6_addr[12], buf, sizeof buf);
    return std::string(buf) + ':' + std::to_string(port);
  }
  ::inet_ntop(AF_INET6, &v6.sin6_addr, buf, sizeof buf);
  return '[' + std::string(buf) + "]:" + std::to_string(port);
}

}  // namespace

base::Error Listener::listen(std::string_view addr) {
  const std::string whole(addr);
  const std::size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos)
    return base::Error::Text("listen tcp " + whole + ": missing port in address");
  std::string host(addr.substr(0, colon));
  const std::string_view port_text = addr.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  int port = -1;
  auto [p, perr] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (perr != std::errc() || p != port_text.data() + port_text.size() || port < 0 || port > 65535)
    return base::Error::Text("listen tcp: address " + std::string(port_text) + ": invalid port");

  auto v4 = [&](in_addr a) {
    addr_ = {};
    auto& s = reinterpret_cast<sockaddr_in&>(addr_);
    s.sin_family = AF_INET;
    s.sin_port = htons(static_cast<std::uint16_t>(port));
    s.sin_addr = a;
    addr_len_ = sizeof s;
  };
  auto v6 = [&](in6_addr a) {
    addr_ = {};
    auto& s = reinterpret_cast<sockaddr_in6&>(addr_);
    s.sin6_family = AF_INET6;
    s.sin6_port = htons(static_cast<std::uint16_t>(port));
    s.sin6_addr = a;
    addr_len_ = sizeof s;
  };
  in_addr a4;
  in6_addr a6;
  close();
  any_ = host.empty();
  if (any_)
    v6(in6addr_any);
  else if (::inet_pton(AF_INET, host.c_str(), &a4) == 1)
    v4(a4);
  else if (::inet_pton(AF_INET6, host.c_str(), &a6) == 1)
    v6(a6);
  else
    return base::Error::Text("listen tcp " + whole + ": lookup " + host + ": no such host");
  op_ = "listen tcp " + whole + ": ";

  int fd = -1;
  base::Error err = bind_one(false, fd);
  if (err && any_ && err.code() == std::error_code(EAFNOSUPPORT, std::system_category())) {
    v4(in_addr{htonl(INADDR_ANY)});  // no IPv6 on this host: every IPv4 address instead
    err = bind_one(false, fd);
  }
  if (err) return err;
  fds_.push_back(fd);
  sockaddr_storage local{};
  socklen_t local_len = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len);
  text_ = address_text(local);
  port_ = ntohs(local.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(local).sin_port
                                           : reinterpret_cast<sockaddr_in6&>(local).sin6_port);
  // The others bind to the port the first one got, which ":0" leaves to the kernel.
  if (addr_.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in&>(addr_).sin_port = htons(static_cast<std::uint16_t>(port_));
  else
    reinterpret_cast<sockaddr_in6&>(addr_).sin6_port = htons(static_cast<std::uint16_t>(port_));
  return {};
}

base::Error Listener::add() {
  if (fds_.empty()) return base::Error::Text("http: Server not listening");
  int fd = -1;
  if (auto err = bind_one(true, fd)) return err;
  fds_.push_back(fd);
  return {};
}

// The first socket (`join` false) binds without SO_REUSEPORT, which fails with
// EADDRINUSE against every other holder of the port: a listening socket of
// any process and user, SO_REUSEPORT or not. It takes SO_REUSEPORT only once
// it listens; the kernel lets a later socket join its group only when it has
// SO_REUSEPORT too and the same owner (effective user). So between the check
// and the group there is no moment at which the port is free: what can join
// is a socket of the same user with SO_REUSEPORT, which could equally join
// later, at any time.
base::Error Listener::bind_one(bool join, int& fd) {
  auto fail = [&](const char* call) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    fd = -1;
    return base::Error(std::error_code(e, std::system_category()),
                       op_ + call + ": " + base::SystemErrorText(e));
  };
  fd = ::socket(addr_.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail("socket");
  const int off = 0, on = 1;
  if (addr_.ss_family == AF_INET6 && any_)
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  // SO_REUSEADDR lets a restarted server bind while old connections linger;
  // alone it never lets two servers share the port.
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (join && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
    return fail("setsockopt");
  // Accepted sockets inherit it, so that no connection sets it again.
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr_), addr_len_) != 0) return fail("bind");
  if (::listen(fd, SOMAXCONN) != 0) return fail("listen");
  if (!join && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
    return fail("setsockopt");
  return {};
}

int Listener::accept(std::size_t i, std::string& peer) const {
  sockaddr_storage sa;
  socklen_t len = sizeof sa;
  const int fd =
      ::accept4(fds_[i], reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd >= 0) peer = address_text(sa);
  return fd;
}

// A listening socket that closes, or shuts down, resets the connections its
// accept queue holds; a SO_REUSEPORT socket's are not handed to the rest of
// its group either (unless the host turned net.ipv4.tcp_migrate_req on). So
// before the stop takes what the queues hold, each socket gets a filter that
// drops every segment that reaches it: a new connection's SYN, and the ACK
// that would complete a handshake in progress. The client's SYN is sent again
// a second later and then meets a socket that refuses. A segment that passed
// the filter before it was set is handled within an RCU grace period, which
// membarrier(MEMBARRIER_CMD_GLOBAL) waits for; after it the queues can only
// shrink. Connections already in a queue, or accepted, are not filtered.
void Listener::freeze() {
  if (fds_.empty()) return;
  sock_filter drop[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
  sock_fprog prog{1, drop};
  for (int fd : fds_) ::setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &prog, sizeof prog);
  if (::syscall(SYS_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) != 0) {
    // Refused (a nohz_full host, a seccomp filter): a pause far longer than
    // a segment takes through the stack.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void Listener::refuse() {
  // On Linux this ends listening at once, while the descriptors stay valid
  // for the workers that still watch them.
  for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
}

void Listener::close() {
  for (int fd : fds_) ::close(fd);
  fds_.clear();
  port_ = -1;
}

bool TemporaryAcceptError(int err) {
  switch (err) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EINTR:
    // Also what a non-blocking accept reports when another worker took the connection first.
    case EAGAIN:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
      return true;
    default:
      // EINVAL, which accept gives on Linux once refuse() has shut the socket down, ends up here.
      return false;
  }
}

}  // namespace http::detail

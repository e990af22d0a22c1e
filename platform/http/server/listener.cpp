/*
 * Turns a textual address into a non-blocking listening TCP socket and hands out its connections
 * with the peer's address as text. listen() checks the whole address before it closes a socket
 * held from an earlier call, so a malformed address leaves that socket as it was, while a failed
 * socket, bind or listen call leaves none open. accept() changes no member, and refuse() ends the
 * intake but keeps the descriptor, which close() gives up.
 */
#include "platform/http/server/listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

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
  // The last colon, since an IPv6 host has its own: "[::1]:8080" splits into "[::1]" and "8080".
  const std::size_t colon = addr.rfind(':');
  if (colon == std::string_view::npos)
    return base::Error::Text("listen tcp " + whole + ": missing port in address");
  std::string host(addr.substr(0, colon));
  const std::string_view port_text = addr.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  int port = -1;
  auto [p, perr] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first character that is no digit, so "80x" yields 80 and only the end
  // check refuses it. Port 0 passes: the kernel then picks a free one.
  if (perr != std::errc() || p != port_text.data() + port_text.size() || port < 0 || port > 65535)
    return base::Error::Text("listen tcp: address " + std::string(port_text) + ": invalid port");

  sockaddr_storage sa{};
  socklen_t len = 0;
  auto v4 = [&](in_addr a) {
    sa = {};
    auto& s = reinterpret_cast<sockaddr_in&>(sa);
    s.sin_family = AF_INET;
    s.sin_port = htons(static_cast<std::uint16_t>(port));
    s.sin_addr = a;
    len = sizeof s;
  };
  auto v6 = [&](in6_addr a) {
    sa = {};
    auto& s = reinterpret_cast<sockaddr_in6&>(sa);
    s.sin6_family = AF_INET6;
    s.sin6_port = htons(static_cast<std::uint16_t>(port));
    s.sin6_addr = a;
    len = sizeof s;
  };
  in_addr a4;
  in6_addr a6;
  // Only numeric addresses are understood; a host name is not resolved and ends in the error
  // below.
  if (host.empty())
    v6(in6addr_any);
  else if (::inet_pton(AF_INET, host.c_str(), &a4) == 1)
    v4(a4);
  else if (::inet_pton(AF_INET6, host.c_str(), &a6) == 1)
    v6(a6);
  else
    return base::Error::Text("listen tcp " + whole + ": lookup " + host + ": no such host");

  const std::string op = "listen tcp " + whole + ": ";
  auto fail = [&](const char* call) {
    // Saved first, because close() may overwrite errno.
    const int e = errno;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return base::Error(std::error_code(e, std::system_category()),
                       op + call + ": " + base::SystemErrorText(e));
  };
  close();
  fd_ = ::socket(sa.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0 && host.empty()) {
    // No IPv6 on this host: every IPv4 address instead.
    v4(in_addr{htonl(INADDR_ANY)});
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  }
  if (fd_ < 0) return fail("socket");
  const int off = 0, on = 1;
  // Lets the one IPv6 socket take IPv4 clients too, whatever the system's default. After the IPv4
  // fallback sa holds AF_INET, so this is skipped.
  if (sa.ss_family == AF_INET6 && host.empty())
    ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  // SO_REUSEADDR lets a restarted server bind while old connections linger;
  // unlike SO_REUSEPORT it never lets two servers share the port.
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Accepted sockets inherit it, so that no connection sets it again.
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), len) != 0) return fail("bind");
  if (::listen(fd_, SOMAXCONN) != 0) return fail("listen");
  // Read back from the kernel, as the port asked for may have been 0.
  sockaddr_storage local{};
  socklen_t local_len = sizeof local;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &local_len);
  text_ = address_text(local);
  port_ = ntohs(local.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(local).sin_port
                                           : reinterpret_cast<sockaddr_in6&>(local).sin6_port);
  return {};
}

int Listener::accept(std::string& peer) const {
  sockaddr_storage sa;
  socklen_t len = sizeof sa;
  const int fd =
      ::accept4(fd_, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // Left untouched on failure, when sa was not filled in.
  if (fd >= 0) peer = address_text(sa);
  return fd;
}

void Listener::refuse() {
  // On Linux this ends listening at once, while the descriptor stays valid
  // for the workers that still watch it.
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void Listener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // text_ stays, so the address can still be named after closing.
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

#include "platform/http/server.h"

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/http/connection.h"
#include "platform/http/worker.h"

namespace http {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

unsigned cpus_allowed() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

std::string error_text(const error_code& ec) {
  if (ec.category() == asio::error::get_system_category()) return base::SystemErrorText(ec.value());
  return ec.message();
}

// Accept errors that pass: the process ran out of descriptors or memory, or
// the network reported trouble with one pending connection (see accept(2)).
bool temporary(const error_code& ec) {
  if (ec.category() != asio::error::get_system_category()) return false;
  switch (ec.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EINTR:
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
      return false;
  }
}

std::string format_delay(std::chrono::milliseconds d) {
  if (d.count() >= 1000 && d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

}  // namespace

// The listening socket on one worker's event loop: every worker accepts from
// it and serves what it accepts itself, so that an accepted socket never
// changes threads.
using Acceptor = tcp::acceptor::rebind_executor<detail::Executor>::other;

// Connections a worker takes from the queue before it serves what it took.
constexpr int kAcceptBurst = 16;

struct Server::Impl {
  detail::Config config;
  // The loop of serve()'s own thread: the signals and the stop.
  asio::io_context stop_ioc{1};
  // The server's own descriptor of the listening socket, for the stop. On an
  // event loop that never runs, so that no connection wakes this thread.
  asio::io_context listen_ioc{1};
  std::optional<tcp::acceptor> acceptor;
  std::string listen_text;  // the address as errors name it, e.g. "[::]:8080"
  std::vector<std::unique_ptr<detail::Worker>> workers;
  std::vector<Acceptor> acceptors;  // one per worker, each on its own descriptor
  std::size_t next_worker = 0;
  std::atomic<bool> closed{false};
  std::atomic<bool> graceful{false};
  bool draining = false;
  std::optional<asio::signal_set> signals;
  bool signalled = false;
  std::chrono::nanoseconds drain_timeout{};
  std::optional<asio::steady_timer> drain_timer;
  // Waited on until the listening socket has closed.
  std::optional<asio::steady_timer> accepting;
  bool listening_closed = false;
  std::atomic<std::size_t> workers_draining{0};
  std::optional<StopReport> report;
  base::Error end;

  void diag(std::string_view text) {
    if (config.diagnostics)
      config.diagnostics(text);
    else
      std::cerr << text << '\n';
  }

  detail::Worker& take_worker() {
    detail::Worker& w = *workers[next_worker];
    next_worker = (next_worker + 1) % workers.size();
    return w;
  }

  // Takes the connections waiting on the listening socket, each non-blocking
  // and with its peer's address from the accept itself, and waits for more
  // once there are none.
  detail::Task<void> accept_loop(detail::Worker& w, Acceptor& a) {
    std::chrono::milliseconds delay{0};
    asio::steady_timer::rebind_executor<detail::Executor>::other pause(w.ioc);
    const tcp protocol = a.local_endpoint().protocol();
    int taken = 0;
    while (true) {
      tcp::endpoint peer;
      socklen_t len = static_cast<socklen_t>(peer.capacity());
      // The descriptor is read again each time: the stop closes it.
      const int s = ::accept4(a.native_handle(), peer.data(), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      error_code ec;
      if (s >= 0) {
        delay = std::chrono::milliseconds(0);
        peer.resize(len);
        detail::TcpSocket socket(w.ioc);
        socket.assign(protocol, s, ec);
        if (ec) {
          ::close(s);
        } else {
          detail::Connection::Start(std::move(socket), peer, w, config);
        }
        // A long queue is taken in turns with the connections it has brought.
        if (++taken % kAcceptBurst == 0) co_await asio::post(w.ioc, detail::use_task);
        continue;
      }
      const int err = errno;
      if (closed.load()) break;
      if (err == EAGAIN || err == EWOULDBLOCK) {
        co_await a.async_wait(tcp::acceptor::wait_read, asio::redirect_error(detail::use_task, ec));
        if (ec && closed.load()) break;
        continue;
      }
      ec = error_code(err, asio::error::get_system_category());
      if (!temporary(ec)) {
        base::Error e(ec, "accept tcp " + listen_text + ": accept4: " + error_text(ec));
        asio::post(stop_ioc, [this, e = std::move(e)] {
          if (closed.load()) return;
          end = e;
          stop(false);
        });
        break;
      }
      if (err == ECONNABORTED || err == EINTR) continue;
      delay = delay.count() == 0 ? std::chrono::milliseconds(5)
                                 : std::min(delay * 2, std::chrono::milliseconds(1000));
      diag("http: Accept error: accept tcp " + listen_text + ": accept4: " + error_text(ec) +
           "; retrying in " + format_delay(delay));
      pause.expires_after(delay);
      co_await pause.async_wait(asio::redirect_error(detail::use_task, ec));
    }
  }

  void stop(bool gracefully) {
    if (closed.exchange(true)) return;
    graceful.store(gracefully);
    if (gracefully) config.stopping.store(true);
    asio::post(stop_ioc, [this] { stop_accepting(); });
  }

  // Runs on the server's own thread, which keeps a descriptor of the listening
  // socket for this: a worker busy with a handler cannot close its own now.
  void stop_accepting() {
    if (!acceptor) return;
    error_code ec;
    if (graceful.load()) {
      // Connections the kernel completed before the stop are taken in rather
      // than reset with the socket, so a request already sent on one is answered.
      acceptor->non_blocking(true, ec);
      while (!ec && !workers.empty()) {
        detail::Worker& w = take_worker();
        tcp::endpoint peer;
        detail::TcpSocket s = acceptor->accept(w.ioc, peer, ec);
        if (!ec) {
          error_code ignored;
          s.native_non_blocking(true, ignored);
          asio::post(w.ioc, [this, &w, s = std::move(s), peer]() mutable {
            detail::Connection::Start(std::move(s), peer, w, config);
          });
        }
      }
      draining = true;
      stop_workers();
    }
    // The socket stops listening at once, whatever descriptors of it the
    // workers still hold; their accepts fail from then on.
    ::shutdown(acceptor->native_handle(), SHUT_RD);
    acceptor->close(ec);
    listening_closed = true;
    if (accepting) accepting->cancel();
  }

  void wait_for_signal() {
    signals->async_wait([this](const error_code& ec, int sig) {
      if (ec) return;
      if (signalled) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        std::_Exit(128 + sig);  // the signal's default action does not end the process
      }
      signalled = true;
      stop(true);
      wait_for_signal();
    });
  }

  // Asks every worker to stop accepting and its connections. Done before the
  // listening socket closes, so that what a client sends once it is refused
  // reaches a worker that has stopped.
  void stop_workers() {
    drain_timer.emplace(stop_ioc);
    drain_timer->expires_after(drain_timeout);
    workers_draining.store(workers.size());
    for (std::size_t i = 0; i < workers.size(); ++i) {
      // A worker stops accepting before it stops its connections, so that
      // none it accepts is missed by the stop.
      asio::post(workers[i]->ioc, [this, &w = *workers[i], &a = acceptors[i]] {
        error_code ec;
        a.close(ec);
        w.stop([this] {
          if (workers_draining.fetch_sub(1) == 1)
            asio::post(stop_ioc, [this] { drain_timer->cancel(); });
        });
      });
    }
  }

  // Waits until every connection has closed or the deadline has passed.
  asio::awaitable<void> drain() {
    // Zero: the last worker's cancel has run already, or comes with no wait to end.
    if (workers_draining.load() == 0) co_return;
    error_code ec;
    co_await drain_timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}
Server::~Server() {
  close();
}

base::Error Server::listen() {
  Impl& im = *impl_;
  std::string_view a = addr;
  std::size_t colon = a.rfind(':');
  if (colon == std::string_view::npos)
    return base::Error::Text("listen tcp " + addr + ": missing port in address");
  std::string host(a.substr(0, colon));
  std::string_view port_text = a.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  int port = -1;
  auto [p, perr] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (perr != std::errc() || p != port_text.data() + port_text.size() || port < 0 || port > 65535)
    return base::Error::Text("listen tcp: address " + std::string(port_text) + ": invalid port");

  error_code ec;
  tcp::endpoint ep;
  if (host.empty()) {
    ep = tcp::endpoint(tcp::v6(), static_cast<unsigned short>(port));
  } else {
    auto address = asio::ip::make_address(host, ec);
    if (ec) return base::Error::Text("listen tcp " + addr + ": lookup " + host + ": no such host");
    ep = tcp::endpoint(address, static_cast<unsigned short>(port));
  }
  const std::string op = "listen tcp " + addr + ": ";
  tcp::acceptor acc(im.listen_ioc);
  acc.open(ep.protocol(), ec);
  if (ec && host.empty()) {
    // No IPv6 on this host: every IPv4 address instead.
    ep = tcp::endpoint(tcp::v4(), static_cast<unsigned short>(port));
    acc.open(ep.protocol(), ec);
  }
  if (ec) return base::Error(ec, op + "socket: " + error_text(ec));
  if (ep.protocol() == tcp::v6() && host.empty()) acc.set_option(asio::ip::v6_only(false), ec);
  // SO_REUSEADDR lets a restarted server bind while old connections linger;
  // unlike SO_REUSEPORT it never lets two servers share the port.
  acc.set_option(tcp::acceptor::reuse_address(true), ec);
  acc.bind(ep, ec);
  if (ec) return base::Error(ec, op + "bind: " + error_text(ec));
  acc.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return base::Error(ec, op + "listen: " + error_text(ec));
  auto local = acc.local_endpoint(ec);
  im.listen_text = (local.address().is_v6() ? "[" + local.address().to_string() + "]"
                                            : local.address().to_string()) +
                   ":" + std::to_string(local.port());
  im.acceptor.emplace(std::move(acc));
  return {};
}

int Server::port() const {
  if (!impl_->acceptor) return -1;
  error_code ec;
  return impl_->acceptor->local_endpoint(ec).port();
}

base::Error Server::serve() {
  Impl& im = *impl_;
  if (!im.acceptor) return base::Error::Text("http: Server not listening");
  im.config.handler = handler;
  im.config.read_timeout = std::chrono::duration_cast<detail::Clock::duration>(read_timeout);
  im.config.write_timeout = std::chrono::duration_cast<detail::Clock::duration>(write_timeout);
  im.config.idle_timeout = std::chrono::duration_cast<detail::Clock::duration>(idle_timeout);
  im.config.max_header_bytes = max_header_bytes;
  im.config.head_budget = head_budget ? head_budget : &HeadBudget::Process();
  im.config.diagnostics = [&im](std::string_view t) { im.diag(t); };
  if (diagnostics) im.config.diagnostics = diagnostics;
  im.drain_timeout = drain_timeout;
  im.draining = im.signalled = im.listening_closed = false;
  im.report.reset();
  if (!stop_signals.empty()) {
    im.signals.emplace(im.stop_ioc);
    for (int sig : stop_signals) {
      error_code ec;
      im.signals->add(sig, ec);
      if (ec) {
        im.signals.reset();
        return base::Error(ec, "http: signal " + std::to_string(sig) + ": " + error_text(ec));
      }
    }
    im.wait_for_signal();
  }

  // Made before any worker runs: a worker may take connections at once, and
  // the descriptors this loop needs may have run out by the time they are made.
  try {
    im.accepting.emplace(im.stop_ioc, asio::steady_timer::time_point::max());
  } catch (const boost::system::system_error& e) {
    return base::Error(e.code(), std::string("http: ") + e.what());
  }
  unsigned n = threads ? threads : cpus_allowed();
  std::vector<std::thread> pool;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  try {
    for (unsigned i = 0; i < n; ++i) {
      im.workers.push_back(std::make_unique<detail::Worker>());
      auto& ioc = im.workers.back()->ioc;
      // The event loop's own descriptors are made now, not at the first
      // connection, which may come when descriptors have run out.
      asio::steady_timer warm(ioc);
      guards.push_back(asio::make_work_guard(ioc));
    }
  } catch (const boost::system::system_error& e) {
    im.workers.clear();
    return base::Error(e.code(), std::string("http: ") + e.what());
  }
  try {
    // For every descriptor: the workers' accepts never block.
    im.acceptor->native_non_blocking(true);
    for (auto& w : im.workers) {
      int fd = ::dup(im.acceptor->native_handle());
      if (fd < 0)
        throw boost::system::system_error(errno, asio::error::get_system_category(), "dup");
      Acceptor& a = im.acceptors.emplace_back(w->ioc);
      error_code ec;
      a.assign(im.acceptor->local_endpoint().protocol(), fd, ec);
      if (ec) {
        ::close(fd);
        throw boost::system::system_error(ec, "assign");
      }
    }
  } catch (const boost::system::system_error& e) {
    im.acceptors.clear();
    im.workers.clear();
    return base::Error(e.code(), std::string("http: ") + e.what());
  }
  std::vector<detail::FlushSlot*> slots;
  for (auto& w : im.workers) slots.push_back(&w->flush_slot);
  // Stopped once the workers have ended, before they are destroyed.
  std::optional<detail::FlushWatch> flush_watch(std::in_place, std::move(slots));
  for (std::size_t i = 0; i < im.workers.size(); ++i)
    asio::co_spawn(im.workers[i]->ioc, im.accept_loop(*im.workers[i], im.acceptors[i]),
                   asio::detached);
  for (auto& w : im.workers) pool.emplace_back([&w = *w] { w.run(); });

  asio::co_spawn(
      im.stop_ioc,
      [&im]() -> asio::awaitable<void> {
        error_code ec;
        if (!im.listening_closed)
          co_await im.accepting->async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (im.draining) co_await im.drain();
        im.stop_ioc.stop();
      },
      asio::detached);

  im.stop_ioc.run();

  for (auto& w : im.workers) w->ioc.stop();
  for (auto& t : pool) t.join();
  flush_watch.reset();
  if (im.draining) {
    StopReport r;
    for (auto& w : im.workers) {
      r.drained += w->drained;
      for (const detail::ConnectionLink& link : w->connections)
        ++(link.connection->drained() ? r.drained : r.cut);
      w->on_drained = nullptr;  // the cut connections close as the loop is destroyed
    }
    im.report = r;
  }
  guards.clear();
  im.acceptors.clear();
  im.workers.clear();
  im.acceptor.reset();
  im.signals.reset();
  return im.end ? im.end : base::Error::Text("http: Server closed");
}

base::Error Server::listen_and_serve() {
  if (auto err = listen()) return err;
  return serve();
}

void Server::close() {
  if (impl_) impl_->stop(false);
}

void Server::shutdown() {
  impl_->stop(true);
}

std::optional<Server::StopReport> Server::stop_report() const {
  return impl_->report;
}

}  // namespace http

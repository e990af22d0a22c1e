#include "platform/http/server/server.h"

#include <sched.h>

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

#include "platform/http/server/connection.h"
#include "platform/http/server/worker.h"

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

struct Server::Impl {
  detail::Config config;
  asio::io_context accept_ioc{1};
  std::optional<tcp::acceptor> acceptor;
  std::string listen_text;  // the address as errors name it, e.g. "[::]:8080"
  std::vector<std::unique_ptr<detail::Worker>> workers;
  std::size_t next_worker = 0;
  std::atomic<bool> closed{false};
  std::atomic<bool> graceful{false};
  bool draining = false;
  std::optional<asio::signal_set> signals;
  bool signalled = false;
  std::chrono::nanoseconds drain_timeout{};
  std::optional<asio::steady_timer> drain_timer;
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

  // The connection is made and served on its worker, and never destroyed
  // here, off its worker.
  void spawn(detail::TcpSocket s, const detail::Peer& peer, detail::Worker& w) {
    detail::Connection::Start(std::move(s), peer, w, config);
  }

  asio::awaitable<void> accept_loop() {
    std::chrono::milliseconds delay{0};
    asio::steady_timer pause(accept_ioc);
    detail::Peer peer;  // from accept(2) itself, not a getpeername(2) later
    while (true) {
      detail::Worker& w = take_worker();
      error_code ec;
      detail::TcpSocket s = co_await acceptor->async_accept(
          w.ioc, peer, asio::redirect_error(asio::use_awaitable, ec));
      if (!ec) {
        delay = std::chrono::milliseconds(0);
        spawn(std::move(s), peer, w);
        continue;
      }
      if (closed.load()) {
        end = base::Error::Text("http: Server closed");
        draining = graceful.load();
        break;
      }
      if (!temporary(ec)) {
        end = base::Error(ec, "accept tcp " + listen_text + ": accept4: " + error_text(ec));
        break;
      }
      if (ec.value() == ECONNABORTED || ec.value() == EINTR) continue;
      delay = delay.count() == 0 ? std::chrono::milliseconds(5)
                                 : std::min(delay * 2, std::chrono::milliseconds(1000));
      diag("http: Accept error: accept tcp " + listen_text + ": accept4: " + error_text(ec) +
           "; retrying in " + format_delay(delay));
      pause.expires_after(delay);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
  }

  void stop(bool gracefully) {
    if (closed.exchange(true)) return;
    graceful.store(gracefully);
    if (gracefully) config.stopping.store(true);
    asio::post(accept_ioc, [this] { stop_accepting(); });
  }

  void stop_accepting() {
    if (!acceptor) return;
    error_code ec;
    if (graceful.load()) {
      // Connections the kernel completed before the stop are taken in rather
      // than reset with the socket, so a request already sent on one is answered.
      acceptor->non_blocking(true, ec);
      detail::Peer peer;
      while (!ec && !workers.empty()) {
        detail::Worker& w = take_worker();
        detail::TcpSocket s = acceptor->accept(w.ioc, peer, ec);
        if (!ec) spawn(std::move(s), peer, w);
      }
      stop_workers();
    }
    acceptor->close(ec);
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

  // Asks every worker to stop its connections. Done before the listening
  // socket closes, so that what a client sends once it is refused reaches a
  // worker that has stopped.
  void stop_workers() {
    drain_timer.emplace(accept_ioc);
    drain_timer->expires_after(drain_timeout);
    workers_draining.store(workers.size());
    for (auto& w : workers) {
      asio::post(w->ioc, [this, &w = *w] {
        w.stop([this] {
          if (workers_draining.fetch_sub(1) == 1)
            asio::post(accept_ioc, [this] { drain_timer->cancel(); });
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
  tcp::acceptor acc(im.accept_ioc);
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
  // Accepted sockets inherit it, so that no connection sets it again.
  acc.set_option(tcp::no_delay(true), ec);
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
  im.draining = im.signalled = false;
  im.report.reset();
  if (!stop_signals.empty()) {
    im.signals.emplace(im.accept_ioc);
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
  std::vector<detail::FlushSlot*> slots;
  for (auto& w : im.workers) slots.push_back(&w->flush_slot);
  // Stopped once the workers have ended, before they are destroyed.
  std::optional<detail::FlushWatch> flush_watch(std::in_place, std::move(slots));
  for (auto& w : im.workers) pool.emplace_back([&w = *w] { w.run(); });

  asio::co_spawn(
      im.accept_ioc,
      [&im]() -> asio::awaitable<void> {
        co_await im.accept_loop();
        if (im.draining) co_await im.drain();
        im.accept_ioc.stop();
      },
      asio::detached);
  im.accept_ioc.run();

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

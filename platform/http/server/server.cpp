#include "platform/http/server/server.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/base/cpus.h"
#include "platform/http/server/acceptor.h"
#include "platform/http/server/connection.h"
#include "platform/http/server/event_loop.h"
#include "platform/http/server/listener.h"
#include "platform/http/server/stop_signals.h"
#include "platform/http/server/worker.h"

namespace http {

namespace {

// A worker with its side of the listening socket.
struct WorkerSlot {
  detail::Worker worker;
  std::optional<detail::Acceptor> acceptor;
};

}  // namespace

struct Server::Impl {
  detail::Config config;
  // The loop of the thread that runs serve(): the stop, its signals and its
  // deadline. The workers' loops serve the connections.
  detail::EventLoop loop;
  base::Error loop_error;
  detail::Listener listener;  // one socket per worker, workers[i] on socket i
  // Its list of sockets, changed by listen, serve and its end, while a stop
  // from any thread freezes them.
  std::mutex listener_mu;
  std::vector<std::unique_ptr<WorkerSlot>> workers;
  std::atomic<bool> closed{false};
  bool draining = false;
  std::optional<detail::StopSignals> signals;
  bool signalled = false;
  std::chrono::nanoseconds drain_timeout{};
  detail::Timer drain_timer{&Impl::drain_over, this};
  std::size_t workers_draining = 0;
  std::optional<StopReport> report;
  base::Error end;

  Impl() { loop_error = loop.open(); }

  void diag(std::string_view text) {
    if (config.diagnostics)
      config.diagnostics(text);
    else
      std::cerr << text << '\n';
  }

  // From any thread.
  void stop(bool gracefully) {
    if (closed.exchange(true)) return;
    if (gracefully) {
      // The sockets stop taking connections first, while the connections
      // open go on as before: answers that closed their connections now would
      // send a load balancer to reconnect into sockets that take none (and
      // answer nothing until the SYN is sent again, a second later). From
      // here on answers close their connections, and the stop's loop soon
      // takes what the sockets hold and has them refuse.
      {
        std::lock_guard lock(listener_mu);
        listener.freeze();
      }
      config.stopping.store(true);
    }
    loop.post([this, gracefully] { stop_serving(gracefully); });
  }

  void stop_serving(bool gracefully) {
    end = base::Error::Text("http: Server closed");
    if (!gracefully || workers.empty()) {
      loop.quit();
      return;
    }
    draining = true;
    // Connections the kernel completed before the stop are taken in rather
    // than reset with the sockets, so a request already sent on one is
    // answered; each goes to the worker whose socket it came to. The sockets
    // are frozen (stop()), so their queues only shrink.
    std::string peer;
    for (std::size_t i = 0; i < workers.size(); ++i) {
      WorkerSlot& w = *workers[i];
      while (true) {
        const int fd = listener.accept(i, peer);
        if (fd < 0) {
          if (errno == EINTR || errno == ECONNABORTED) continue;
          break;
        }
        w.worker.loop.post(
            [this, &w, fd, peer] { detail::Connection::Open(fd, peer, w.worker, config); });
      }
    }
    stop_workers();
    listener.refuse();
  }

  // Asks every worker to stop its connections. Done before the listening
  // socket refuses, so that what a client sends once it is refused reaches a
  // worker that has stopped.
  void stop_workers() {
    loop.timers().schedule(
        drain_timer,
        detail::Clock::now() + std::chrono::duration_cast<detail::Clock::duration>(drain_timeout));
    workers_draining = workers.size();
    for (auto& slot : workers) {
      WorkerSlot& w = *slot;
      w.worker.loop.post([this, &w] {
        w.acceptor->stop();
        w.worker.stop([this] {
          loop.post([this] {
            if (--workers_draining == 0) {
              loop.timers().cancel(drain_timer);
              loop.quit();
            }
          });
        });
      });
    }
  }

  static void drain_over(void* self) { static_cast<Impl*>(self)->loop.quit(); }

  void on_signal(int sig) {
    if (signalled) {
      std::signal(sig, SIG_DFL);
      std::raise(sig);
      std::_Exit(128 + sig);  // the signal's default action does not end the process
    }
    signalled = true;
    stop(true);
  }

  // An accept error that ends serving, from a worker's thread.
  void failed(base::Error err) {
    loop.post([this, err = std::move(err)] {
      if (closed.exchange(true)) return;
      end = err;
      loop.quit();
    });
  }

  base::Error start_workers(unsigned n) {
    {  // a socket of the listener's group for each worker; the first is there
      std::lock_guard lock(listener_mu);
      while (listener.size() < n)
        if (auto err = listener.add()) return err;
    }
    for (unsigned i = 0; i < n; ++i) {
      auto slot = std::make_unique<WorkerSlot>();
      WorkerSlot& w = *slot;
      // The loop's own descriptors are made now, not at the first
      // connection, which may come when descriptors have run out.
      if (auto err = w.worker.loop.open()) return err;
      detail::Acceptor::Hooks hooks;
      hooks.take = [this, &w](int fd, std::string peer) {
        detail::Connection::Open(fd, std::move(peer), w.worker, config);
      };
      hooks.diagnostics = [this](std::string_view text) { config.diagnostics(text); };
      hooks.failed = [this](base::Error err) { failed(std::move(err)); };
      w.acceptor.emplace(w.worker.loop, listener, i, closed, std::move(hooks));
      if (auto err = w.acceptor->start()) return err;
      workers.push_back(std::move(slot));
    }
    return {};
  }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}
Server::~Server() {
  close();
}

base::Error Server::listen() {
  std::lock_guard lock(impl_->listener_mu);
  return impl_->listener.listen(addr);
}

int Server::port() const {
  return impl_->listener.port();
}

base::Error Server::serve() {
  Impl& im = *impl_;
  if (!im.listener.open()) return base::Error::Text("http: Server not listening");
  if (im.loop_error) return im.loop_error;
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
    im.signals.emplace();
    if (auto err =
            im.signals->watch(stop_signals, im.loop, [&im](int sig) { im.on_signal(sig); })) {
      im.signals.reset();
      return err;
    }
  }

  if (auto err = im.start_workers(threads ? threads : base::UsableCPUs())) {
    im.workers.clear();
    im.signals.reset();
    return err;
  }
  std::vector<detail::FlushSlot*> slots;
  for (auto& w : im.workers) slots.push_back(&w->worker.flush_slot);
  // Stopped once the workers have ended, before they are destroyed.
  std::optional<detail::FlushWatch> flush_watch(std::in_place, std::move(slots));
  std::vector<std::thread> pool;
  // Named, so that ps and top show how many serve.
  for (auto& w : im.workers)
    pool.emplace_back([&w = w->worker] {
      pthread_setname_np(pthread_self(), "worker");
      w.run();
    });

  im.loop.run([] {});

  for (auto& w : im.workers) w->worker.loop.post([&w = w->worker] { w.loop.quit(); });
  for (auto& t : pool) t.join();
  flush_watch.reset();
  if (im.draining) {
    StopReport r;
    for (auto& slot : im.workers) {
      detail::Worker& w = slot->worker;
      r.drained += w.drained;
      for (const detail::ConnectionLink* l = w.open.front(); l; l = l->next)
        ++(l->connection->drained() ? r.drained : r.cut);
      w.on_drained = nullptr;
    }
    im.report = r;
  }
  im.workers.clear();  // the cut connections close with their workers
  {
    std::lock_guard lock(im.listener_mu);
    im.listener.close();
  }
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

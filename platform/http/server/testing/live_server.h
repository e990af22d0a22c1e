#pragma once

// The live server of the server's tests: a server on a loopback port and a
// plain client socket to drive it.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/http/server/server.h"

namespace {

using namespace std::chrono_literals;

// A server on a loopback port, serving from a thread of its own.
class LiveServer {
 public:
  explicit LiveServer(http::Handler h, std::chrono::nanoseconds read = 10s,
                      std::chrono::nanoseconds write = 30s, std::chrono::nanoseconds idle = 60s,
                      http::HeadBudget* budget = nullptr) {
    server_.addr = "127.0.0.1:0";
    server_.head_budget = budget;
    server_.handler = std::move(h);
    server_.read_timeout = read;
    server_.write_timeout = write;
    server_.idle_timeout = idle;
    server_.threads = 2;
    server_.diagnostics = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      diagnostics_.emplace_back(line);
    };
    EXPECT_FALSE(server_.listen());
    thread_ = std::thread([this] { result_ = server_.serve(); });
  }
  ~LiveServer() {
    server_.close();
    thread_.join();
  }
  int port() const { return server_.port(); }
  std::vector<std::string> diagnostics() {
    std::lock_guard lock(mu_);
    return diagnostics_;
  }

 private:
  http::Server server_;
  std::thread thread_;
  base::Error result_;
  std::mutex mu_;
  std::vector<std::string> diagnostics_;
};

// A plain blocking client socket.
class Client {
 public:
  // `receive_buffer`, when given, is set before connecting, so the window
  // the client offers is small from the start.
  explicit Client(int port, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (receive_buffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return connected_; }
  void send(std::string_view s) {
    while (!s.empty()) {
      ssize_t n = ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      s.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  // Everything until the server closes (or the 5 s receive limit).
  std::string read_all() {
    std::string out;
    char buf[65536];
    while (true) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Reads until `text` has been seen `times` times.
  std::string read_until(std::string_view text, int times = 1) {
    std::string out;
    char buf[65536];
    while (count(out, text) < times) {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // True when the server closed the connection within the receive limit.
  bool closed_by_peer() {
    char c;
    return ::recv(fd_, &c, 1, 0) == 0;
  }
  void close() {
    ::close(fd_);
    fd_ = -1;
  }
  // Tells the server that nothing more comes.
  void end_send() { ::shutdown(fd_, SHUT_WR); }
  // The next answer, head and body, framed by its Content-Length; empty when
  // the connection ends first.
  std::string read_answer() {
    char buf[65536];
    auto more = [&] {
      ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n > 0) pending_.append(buf, static_cast<std::size_t>(n));
      return n > 0;
    };
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
      if (!more()) return {};
    const std::size_t at = pending_.find("Content-Length: ");
    std::size_t length = 0;
    if (at < end) length = std::stoul(pending_.substr(at + 16));
    const std::size_t total = end + 4 + length;
    while (pending_.size() < total)
      if (!more()) return {};
    std::string answer = pending_.substr(0, total);
    pending_.erase(0, total);
    return answer;
  }
  static int count(std::string_view hay, std::string_view needle) {
    int n = 0;
    for (std::size_t p = hay.find(needle); p != std::string_view::npos;
         p = hay.find(needle, p + needle.size()))
      ++n;
    return n;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string pending_;  // read_answer's bytes of the answers after the one it returned
};

inline void answer_path(http::ResponseWriter& w, const http::Request& r) {
  w.write(std::string("path=") + r.url->path);
}

}  // namespace

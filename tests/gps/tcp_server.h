// A TCP server on 127.0.0.1 for the tests of receivers on the network.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/threads.h"

namespace vm::test {

// A TCP server on 127.0.0.1 that takes one client and runs `session` on it, on a thread.
class TcpServer {
 public:
  using Session = std::function<void(int client, TcpServer& server)>;

  explicit TcpServer(Session session) : session_(std::move(session)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = OwnedThread([this] {
      pollfd p{listener_, POLLIN, 0};
      while (!stop_.load()) {
        if (::poll(&p, 1, 50) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        accepted_.fetch_add(1);
        session_(client, *this);
        ::close(client);
        return;
      }
    });
  }
  ~TcpServer() {
    stop_.store(true);
    thread_.Join();
    ::close(listener_);
  }

  int port() const { return port_; }
  bool stopping() const { return stop_.load(); }
  int accepted() const { return accepted_.load(); }

  // Sends all of `text`; false when the client has gone.
  static bool Send(int client, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::send(client, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads up to and including the first '\n' (at most 4 s); what came.
  static std::string ReadLine(int client) {
    std::string line;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c;
      if (::recv(client, &c, 1, 0) != 1) break;
      line += c;
      if (c == '\n') break;
    }
    return line;
  }

  // Waits until the client closes (recv gives 0) or `stopping`; true on the close.
  bool WaitForEndOfFile(int client) {
    while (!stopping()) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c[256];
      ssize_t n = ::recv(client, c, sizeof c, 0);
      if (n == 0) return true;
      if (n < 0) return false;
    }
    return false;
  }

 private:
  Session session_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  OwnedThread thread_;
};

}  // namespace vm::test

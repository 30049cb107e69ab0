// The listening sockets of the server and their accept loops.
#pragma once

#include "http/connection.h"
#include "http/lane.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace kivo::http {

// Binds 0.0.0.0 and, where the system has IPv6, [::] (IPv6 only) on `port`; with port 0 the
// IPv4 socket picks a free port and the IPv6 one takes the same. The acceptors belong to the
// lanes' contexts, the first to the first lane, the second to the next. On failure the sockets
// opened so far are closed (they are destroyed) and the error is returned.
std::vector<boost::asio::ip::tcp::acceptor> BindListeningSockets(const std::vector<std::unique_ptr<Lane>>& lanes,
                                                                 std::uint16_t port,
                                                                 boost::system::error_code& error);

// Accepts connections on one listening socket, on the lane that owns the socket, and hands each
// to a lane.
class Listener {
 public:
  Listener(boost::asio::ip::tcp::acceptor acceptor, Lane& ownLane, const std::vector<std::unique_ptr<Lane>>& lanes,
           ServerCore& core);

  // Starts accepting; the loop runs on the acceptor's lane.
  void Start();
  // After the lanes halted.
  void Close();

 private:
  Lane& ChooseLane() const;
  void Accept();

  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retryTimer_;
  Lane& ownLane_;
  const std::vector<std::unique_ptr<Lane>>& lanes_;
  ServerCore& core_;
};

}  // namespace kivo::http

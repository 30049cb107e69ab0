#include "support/loopback_port.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace kivo::test {

namespace {
using boost::asio::ip::tcp;
}

std::uint16_t UnusedLoopbackPort() {
  boost::asio::io_context context;
  // Port 0 lets the system pick; the acceptor closes at return, which frees the port for the
  // caller.
  tcp::acceptor acceptor(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

bool AcceptsConnections(std::uint16_t port) {
  boost::asio::io_context context;
  tcp::socket socket(context);
  boost::system::error_code error;
  // The error_code form reports a refused connection instead of throwing.
  socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), error);
  return !error;
}

}  // namespace kivo::test

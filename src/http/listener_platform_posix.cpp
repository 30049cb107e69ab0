#include "http/listener_platform.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kivo::http {

void PrepareListeningSocket(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error) {
  // SO_REUSEADDR on POSIX refuses a second listener on a port in use. (On Windows it would not:
  // a Windows build sets SO_EXCLUSIVEADDRUSE instead.)
  acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true), error);
}

void TuneListeningSocket(boost::asio::ip::tcp::acceptor& acceptor) {
#ifdef TCP_DEFER_ACCEPT
  const int seconds = 1;
  // Only a speed-up: the server works the same without it.
  ::setsockopt(acceptor.native_handle(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
#else
  (void)acceptor;
#endif
}

}  // namespace kivo::http

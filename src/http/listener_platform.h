// What listening sockets need that differs between operating systems.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace kivo::http {

// Before bind: lets a restarted server bind its port while connections of its last run linger in
// TIME_WAIT, without letting a second listener share the port.
void PrepareListeningSocket(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& error);

// After listen: where the system can, hands over a new connection only once its first bytes have
// arrived, so that accepting and reading the request take one wake-up instead of two. A client
// that sends nothing is handed over after about a second all the same.
void TuneListeningSocket(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace kivo::http

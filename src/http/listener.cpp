#include "http/listener.h"

#include "http/listener_platform.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

namespace kivo::http {

using boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

// Out of file descriptors, say: try again shortly rather than stop listening or spin.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

// Opens, binds and starts listening; leaves `error` set and the socket closed on failure.
tcp::acceptor Listen(boost::asio::io_context& context, const tcp::endpoint& endpoint, error_code& error) {
  tcp::acceptor acceptor(context);
  if (acceptor.open(endpoint.protocol(), error)) return acceptor;
  PrepareListeningSocket(acceptor, error);
  if (!error && endpoint.protocol() == tcp::v6()) acceptor.set_option(boost::asio::ip::v6_only(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(tcp::socket::max_listen_connections, error);
  if (error) acceptor.close();
  else TuneListeningSocket(acceptor);
  return acceptor;
}

}  // namespace

std::vector<tcp::acceptor> BindListeningSockets(const std::vector<std::unique_ptr<Lane>>& lanes, std::uint16_t port,
                                                error_code& error) {
  std::vector<tcp::acceptor> acceptors;
  acceptors.push_back(Listen(lanes[0]->Context(), tcp::endpoint(tcp::v4(), port), error));
  if (error) return {};
  const std::uint16_t boundPort = acceptors[0].local_endpoint().port();

  tcp::acceptor v6 = Listen(lanes[1 % lanes.size()]->Context(), tcp::endpoint(tcp::v6(), boundPort), error);
  // A system without IPv6 refuses the socket or the address: listen on IPv4 alone.
  if (error == boost::asio::error::address_family_not_supported || error == boost::system::errc::address_not_available ||
      error == boost::asio::error::no_protocol_option) {
    error.clear();
    return acceptors;
  }
  if (error) return {};
  acceptors.push_back(std::move(v6));
  return acceptors;
}

Listener::Listener(tcp::acceptor acceptor, Lane& ownLane, const std::vector<std::unique_ptr<Lane>>& lanes,
                   ServerCore& core)
    : acceptor_(std::move(acceptor)), retryTimer_(acceptor_.get_executor()), ownLane_(ownLane), lanes_(lanes), core_(core) {}

void Listener::Start() {
  boost::asio::post(acceptor_.get_executor(), [this] { Accept(); });
}

void Listener::Close() {
  error_code ignored;
  acceptor_.close(ignored);
  retryTimer_.cancel();
}

// A new connection stays on the listener's own lane, which spares a hand-over between threads,
// unless another lane holds clearly fewer connections (slow clients piling up on one, say).
Lane& Listener::ChooseLane() const {
  constexpr std::size_t kMargin = 16;
  Lane* chosen = &ownLane_;
  for (const auto& lane : lanes_)
    if (lane->Load() + kMargin < chosen->Load()) chosen = lane.get();
  return *chosen;
}

void Listener::Accept() {
  Lane& lane = ChooseLane();
  acceptor_.async_accept(lane.Context(), [this, &lane](const error_code& error, tcp::socket socket) {
    if (error == boost::asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (error == boost::asio::error::connection_aborted) return Accept();  // that client gave up
    if (error) {
      retryTimer_.expires_after(kAcceptRetryDelay);
      retryTimer_.async_wait([this](const error_code& waitError) {
        if (!waitError) Accept();
      });
      return;
    }
    auto connection = std::make_shared<Connection>(std::move(socket), core_, lane);
    if (&lane == &ownLane_) connection->Start();
    else boost::asio::post(lane.Context(), [connection] { connection->Start(); });
    Accept();
  });
}

}  // namespace kivo::http

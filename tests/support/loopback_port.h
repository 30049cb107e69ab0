// Ports for tests that start a server on a port of their choosing rather than on port 0.
#pragma once

#include <cstdint>

namespace kivo::test {

// A port that nothing listened on a moment ago: the system picks it for 127.0.0.1 and the
// socket is closed again. Another program could take it meanwhile; the system hands such ports
// out in turn, so that is rare.
std::uint16_t UnusedLoopbackPort();

// Whether something accepts a TCP connection on 127.0.0.1 at `port`.
bool AcceptsConnections(std::uint16_t port);

}  // namespace kivo::test

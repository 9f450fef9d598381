#include "support/UnansweringPeer.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <stdexcept>

struct UnansweringPeer::Sockets
{
    asio::io_context Io;
    asio::ip::tcp::acceptor Listener{Io};
    asio::ip::tcp::socket Filler{Io};
};

UnansweringPeer::UnansweringPeer() : Held(std::make_unique<Sockets>())
{
    const asio::ip::tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
    asio::error_code failed;
    Held->Listener.open(loopback.protocol(), failed);
    if (!failed)
        Held->Listener.bind(loopback, failed);
    // A backlog of 0 leaves room for a single connection in the accept queue (on Linux,
    // and so under Wine too).
    if (!failed)
        Held->Listener.listen(0, failed);
    if (failed)
        throw std::runtime_error("cannot listen on 127.0.0.1: " + failed.message());
    const asio::ip::tcp::endpoint bound = Held->Listener.local_endpoint();
    ListenPort = bound.port();

    // Fill the queue: from now on the handshake of every new connect goes unanswered.
    Held->Filler.connect(bound, failed);
    if (failed)
        throw std::runtime_error("cannot fill the accept queue: " + failed.message());
}

UnansweringPeer::~UnansweringPeer() = default;

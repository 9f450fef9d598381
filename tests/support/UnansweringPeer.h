#pragma once

#include <cstdint>
#include <memory>

/// A loopback port whose connects neither succeed nor fail: it listens, but its accept
/// queue is kept full and nothing is ever accepted, so the handshake of a new connect is
/// never answered. Stands in for a device that does not answer.
class UnansweringPeer
{
public:
    UnansweringPeer();
    ~UnansweringPeer();
    UnansweringPeer(const UnansweringPeer&) = delete;
    UnansweringPeer& operator=(const UnansweringPeer&) = delete;

    uint16_t Port() const { return ListenPort; }

private:
    struct Sockets;
    std::unique_ptr<Sockets> Held;
    uint16_t ListenPort = 0;
};

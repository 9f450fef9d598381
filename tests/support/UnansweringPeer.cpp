#include "support/UnansweringPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

UnansweringPeer::UnansweringPeer()
{
    ListenSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A backlog of 0 leaves room for a single connection in the accept queue.
    if (::bind(ListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(ListenSocket, 0) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(ListenSocket, reinterpret_cast<sockaddr*>(&address), &length);
    ListenPort = ntohs(address.sin_port);

    // Fill the queue: from now on the handshake of every new connect goes unanswered.
    Filler = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(Filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot fill the accept queue");
}

UnansweringPeer::~UnansweringPeer()
{
    ::close(Filler);
    ::close(ListenSocket);
}

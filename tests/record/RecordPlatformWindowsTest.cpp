// The Windows side of the recorder's socket errors, as the broker's client meets them: a
// connect that fails is told only to a select's exception set, and the library leaves
// Windows sockets codes in errno, which the C library cannot name.
#include "RecordPlatform.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <cerrno>
#include <cstring>

namespace
{
/// Windows sockets for the test's own sockets, and a non-blocking socket connecting to a
/// port on 127.0.0.1.
class ConnectingSocket : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &Sockets)); }
    void TearDown() override
    {
        if (Connecting != INVALID_SOCKET)
            closesocket(Connecting);
        WSACleanup();
    }

    /// A port on 127.0.0.1 where nothing listens: a listener's, closed again at once.
    uint16_t ClosedLoopbackPort()
    {
        const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        EXPECT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address));
        EXPECT_EQ(0, listen(listener, 1));
        EXPECT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
        closesocket(listener);
        return ntohs(address.sin_port);
    }

    /// Begins a non-blocking connect to the port, as the broker's client does.
    long long Connect(uint16_t port)
    {
        Connecting = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        u_long nonBlocking = 1;
        EXPECT_EQ(0, ioctlsocket(Connecting, FIONBIO, &nonBlocking));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const int rc = connect(Connecting, reinterpret_cast<sockaddr*>(&address), sizeof address);
        EXPECT_TRUE(rc == 0 || WSAGetLastError() == WSAEWOULDBLOCK) << WSAGetLastError();
        return static_cast<long long>(Connecting);
    }

    WSADATA Sockets{};
    SOCKET Connecting = INVALID_SOCKET;
};
} // namespace

TEST_F(ConnectingSocket, ARefusedConnectIsToldWithItsReason)
{
    const long long socket = Connect(ClosedLoopbackPort());
    // Windows itself tries a refused loopback connect again for about two seconds.
    int error = 0;
    for (int turn = 0; turn < 100 && error == 0; ++turn)
        error = FailedConnectError(socket, 100);
    EXPECT_EQ(WSAECONNREFUSED, error);
}

TEST(RecordPlatform, ErrorNumbersAreOneLineOfText)
{
    const struct
    {
        const char* Name;
        int Code;
    } codes[] = {
        {"a Windows sockets code", WSAECONNREFUSED},
        {"a Windows sockets code Windows has no text for", WSABASEERR + 999},
        {"a C library code", ENOENT},
    };
    for (const auto& code : codes)
    {
        SCOPED_TRACE(code.Name);
        const std::string text = SystemErrorText(code.Code);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(std::string::npos, text.find_first_of("\r\n")) << text;
        EXPECT_NE('.', text.back()) << text;
        EXPECT_EQ(std::string::npos, text.find("Unknown error")) << text;
    }
    EXPECT_EQ(std::strerror(ENOENT), SystemErrorText(ENOENT));
    EXPECT_EQ("Windows sockets error 10999", SystemErrorText(WSABASEERR + 999));
}

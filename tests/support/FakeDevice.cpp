#include "support/FakeDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace
{
constexpr uint8_t Dle = 0x10;
constexpr uint8_t Cr = 0x0D;
constexpr uint8_t Lf = 0x0A;
/// The status request without its CR: the one request that ends at a CR alone.
const Bytes StatusText = {'s', 't', 'a', 't', 'u', 's'};

void WriteFully(int socket, const uint8_t* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t written = ::send(socket, bytes, count, MSG_NOSIGNAL);
        if (written <= 0)
            return;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}
} // namespace

FakeDevice::FakeDevice()
{
    ListenSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(ListenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(ListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(ListenSocket, 4) != 0)
        throw std::runtime_error("fake device cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(ListenSocket, reinterpret_cast<sockaddr*>(&address), &length);
    ListenPort = ntohs(address.sin_port);
    if (::pipe(WakePipe) != 0)
        throw std::runtime_error("fake device cannot make its wake-up pipe");
    Worker = std::thread([this] { Run(); });
}

FakeDevice::~FakeDevice()
{
    Stopping = true;
    const char wake = 1;
    (void)!::write(WakePipe[1], &wake, 1);
    Worker.join();
    if (ClientSocket >= 0)
        ::close(ClientSocket);
    if (ListenSocket >= 0)
        ::close(ListenSocket);
    ::close(WakePipe[0]);
    ::close(WakePipe[1]);
}

void FakeDevice::SetResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(Mutex);
    Respond = std::move(responder);
}

void FakeDevice::SetAnswerGap(int milliseconds)
{
    std::lock_guard<std::mutex> lock(Mutex);
    AnswerGapMs = milliseconds;
}

void FakeDevice::Send(const Bytes& bytes)
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        Outgoing.push_back(bytes);
    }
    const char wake = 1;
    (void)!::write(WakePipe[1], &wake, 1);
}

void FakeDevice::CloseClient()
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        CloseRequested = true;
    }
    const char wake = 1;
    (void)!::write(WakePipe[1], &wake, 1);
}

void FakeDevice::StopListening()
{
    {
        std::lock_guard<std::mutex> lock(Mutex);
        StopListeningRequested = true;
    }
    const char wake = 1;
    (void)!::write(WakePipe[1], &wake, 1);
    WaitFor([this] { return ListenSocket < 0; }, 2000);
}

Bytes FakeDevice::Received() const
{
    std::lock_guard<std::mutex> lock(Mutex);
    return AllReceived;
}

std::vector<Bytes> FakeDevice::Lines() const
{
    std::lock_guard<std::mutex> lock(Mutex);
    return ReceivedLines;
}

bool FakeDevice::WaitFor(const std::function<bool()>& condition, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void FakeDevice::Run()
{
    while (!Stopping)
    {
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {WakePipe[0], POLLIN, 0};
        const int listenIndex = ListenSocket >= 0 && ClientSocket < 0 ? static_cast<int>(count) : -1;
        if (listenIndex >= 0)
            fds[count++] = {ListenSocket, POLLIN, 0};
        const int clientIndex = ClientSocket >= 0 ? static_cast<int>(count) : -1;
        if (clientIndex >= 0)
            fds[count++] = {ClientSocket, POLLIN, 0};
        ::poll(fds, count, 100);

        if (fds[0].revents & POLLIN)
        {
            char drain[64];
            (void)!::read(WakePipe[0], drain, sizeof drain);
        }

        std::vector<Bytes> toSend;
        bool closeClient = false;
        bool stopListening = false;
        {
            std::lock_guard<std::mutex> lock(Mutex);
            toSend.swap(Outgoing);
            closeClient = CloseRequested;
            CloseRequested = false;
            stopListening = StopListeningRequested;
            StopListeningRequested = false;
        }
        if (ClientSocket >= 0)
            for (const Bytes& bytes : toSend)
                WriteFully(ClientSocket, bytes.data(), bytes.size());
        if (closeClient && ClientSocket >= 0)
        {
            ::close(ClientSocket);
            ClientSocket = -1;
        }
        if (stopListening && ListenSocket >= 0)
        {
            ::close(ListenSocket);
            ListenSocket = -1;
        }

        if (listenIndex >= 0 && (fds[listenIndex].revents & POLLIN) && ListenSocket >= 0 && ClientSocket < 0)
        {
            ClientSocket = ::accept(ListenSocket, nullptr, nullptr);
            if (ClientSocket >= 0)
            {
                // Each write leaves as a segment of its own, as the device's writes do.
                const int noDelay = 1;
                ::setsockopt(ClientSocket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
                std::lock_guard<std::mutex> lock(Mutex);
                CurrentLine.clear();
                CurrentRequest.clear();
                Escaped = false;
                ++Accepted;
            }
        }
        else if (clientIndex >= 0 && ClientSocket >= 0 && (fds[clientIndex].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            uint8_t buffer[4096];
            const ssize_t received = ::recv(ClientSocket, buffer, sizeof buffer, 0);
            if (received <= 0)
            {
                ::close(ClientSocket);
                ClientSocket = -1;
            }
            else
            {
                HandleBytes(buffer, static_cast<size_t>(received));
            }
        }
    }
}

void FakeDevice::HandleBytes(const uint8_t* bytes, size_t count)
{
    std::vector<Bytes> answers;
    int gapMs = 0;
    {
        std::lock_guard<std::mutex> lock(Mutex);
        gapMs = AnswerGapMs;
        AllReceived.insert(AllReceived.end(), bytes, bytes + count);
        for (size_t i = 0; i < count; ++i)
        {
            const uint8_t byte = bytes[i];
            CurrentRequest.push_back(byte);
            if (Escaped)
            {
                CurrentLine.push_back(byte);
                Escaped = false;
            }
            else if (byte == Dle)
            {
                Escaped = true;
            }
            else if (byte == Lf || (byte == Cr && CurrentLine == StatusText))
            {
                // A command frame ends at the LF of its CR LF, the status request at its CR.
                if (!CurrentLine.empty())
                {
                    ReceivedLines.push_back(CurrentLine);
                    if (Respond)
                        for (Bytes& answer : Respond(CurrentRequest))
                            answers.push_back(std::move(answer));
                }
                CurrentLine.clear();
                CurrentRequest.clear();
            }
            else if (byte != Cr)
            {
                CurrentLine.push_back(byte);
            }
        }
    }
    for (const Bytes& answer : answers)
    {
        WriteFully(ClientSocket, answer.data(), answer.size());
        // Separate writes reach the monitor as separate reads only if time passes between them.
        if (answers.size() > 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
}

#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

/// Bytes of a text, for writing expectations as strings.
inline Bytes ToBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

/// A scripted stand-in for the device, for the link's tests: listens on 127.0.0.1 on an
/// ephemeral port in a thread of its own, accepts one connection at a time, records every
/// byte it receives, and answers each complete request it receives (a DLE-escaped command
/// frame ended by LF, normally CR LF, or the raw "status" request ended by CR) with what
/// the responder returns.
class FakeDevice
{
public:
    /// Given one received request as it came over the wire (DLEs and line end included),
    /// returns the writes to answer it with: each entry goes out in a write of its own. It
    /// runs on the device's thread with the device's state locked, so it must not call the
    /// device's methods.
    using Responder = std::function<std::vector<Bytes>(const Bytes& request)>;

    FakeDevice();
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    uint16_t Port() const { return ListenPort; }

    void SetResponder(Responder responder);
    /// The pause between the writes of one answer (150 ms unless set): long enough that each
    /// write reaches the link in a read of its own. A short one sends many lines quickly.
    void SetAnswerGap(int milliseconds);
    /// Sends bytes to the connected client as one write.
    void Send(const Bytes& bytes);
    /// Closes the current connection from the device's side.
    void CloseClient();
    /// Stops accepting connections and closes the listening socket, so that a connect is refused.
    void StopListening();

    /// Every byte received on every connection, in order.
    Bytes Received() const;
    /// The complete requests received so far (de-escaped, without line ends).
    std::vector<Bytes> Lines() const;
    /// Connections accepted so far.
    int Connections() const { return Accepted.load(); }

    /// Waits at most timeoutMs for the condition; true if it came true.
    bool WaitFor(const std::function<bool()>& condition, int timeoutMs) const;

private:
    struct Network;

    void StartAccept();
    void StartRead();
    void HandleBytes(const uint8_t* bytes, size_t count);
    void WriteFully(const Bytes& bytes);

    /// Sockets and the event loop of the device's thread (Asio, kept out of this header).
    std::unique_ptr<Network> Net;
    uint16_t ListenPort = 0;
    std::atomic<bool> Listening{false};
    std::atomic<int> Accepted{0};

    mutable std::mutex Mutex;
    mutable std::condition_variable Changed;
    Responder Respond;
    int AnswerGapMs = 150;
    std::vector<Bytes> Outgoing;
    bool CloseRequested = false;
    bool StopListeningRequested = false;
    Bytes AllReceived;
    std::vector<Bytes> ReceivedLines;
    Bytes CurrentLine;    ///< the request being received, de-escaped
    Bytes CurrentRequest; ///< the same as it came over the wire
    bool Escaped = false;
    uint8_t ReadBuffer[4096] = {};

    std::thread Worker;
};

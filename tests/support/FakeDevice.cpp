/*
 * Runs a small TCP server on one thread. Accepting, reading and writing are handlers of a single
 * event loop, and calls from a test that touch a socket are posted to that loop, so the sockets
 * need no lock. The mutex guards what both sides touch: the responder, the answer gap and the
 * received bytes and lines. Control goes round from accept to read to parsing and answering, back
 * to the next read, and to a new accept when the connection ends.
 */
#include "support/FakeDevice.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>

#include <chrono>
#include <stdexcept>

namespace
{
constexpr uint8_t Dle = 0x10;
constexpr uint8_t Cr = 0x0D;
constexpr uint8_t Lf = 0x0A;
/// The status request without its CR: the one request that ends at a CR alone.
const Bytes StatusText = {'s', 't', 'a', 't', 'u', 's'};
} // namespace

/// Everything runs on the device's thread: the methods called by a test post their work
/// to its loop.
struct FakeDevice::Network
{
    asio::io_context Io;
    // Keeps the loop running while no accept or read is pending; otherwise the thread would end
    // and work posted later would not run.
    asio::executor_work_guard<asio::io_context::executor_type> KeepRunning{Io.get_executor()};
    asio::ip::tcp::acceptor Listener{Io};
    asio::ip::tcp::socket Client{Io};
};

// Port 0 lets the system pick a free port, which is read back once the socket is bound. Each step
// runs only if the one before it succeeded, and a failure throws before the thread exists. The
// first accept is queued before the thread starts, so nothing competes for the sockets here.
FakeDevice::FakeDevice() : Net(std::make_unique<Network>())
{
    const asio::ip::tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
    asio::error_code failed;
    Net->Listener.open(loopback.protocol(), failed);
    if (!failed)
        Net->Listener.bind(loopback, failed);
    if (!failed)
        Net->Listener.listen(4, failed);
    if (failed)
        throw std::runtime_error("fake device cannot listen on 127.0.0.1: " + failed.message());
    ListenPort = Net->Listener.local_endpoint().port();
    Listening = true;
    StartAccept();
    Worker = std::thread([this] { Net->Io.run(); });
}

// The join lets a handler that is already running finish, including its pauses between answers,
// before the members it uses are destroyed.
FakeDevice::~FakeDevice()
{
    Net->Io.stop();
    Worker.join();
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
    // The bytes are copied into the handler because it runs after this call may have returned.
    asio::post(Net->Io, [this, bytes] { WriteFully(bytes); });
}

void FakeDevice::CloseClient()
{
    asio::post(Net->Io,
               [this]
               {
                   if (!Net->Client.is_open())
                       return;
                   // Closing aborts the pending read, whose handler then does nothing more, so the
                   // next accept has to be started here.
                   asio::error_code ignored;
                   Net->Client.close(ignored);
                   StartAccept();
               });
}

// Returns once the loop has closed the listener, or after 2 seconds. A client already connected
// stays connected.
void FakeDevice::StopListening()
{
    asio::post(Net->Io,
               [this]
               {
                   asio::error_code ignored;
                   Net->Listener.close(ignored);
                   Listening = false;
               });
    WaitFor([this] { return !Listening; }, 2000);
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

// Polls every 2 ms without holding the mutex, so the condition may call Lines() or Received(). It
// is tested before the deadline is, so a timeout of 0 still tests it once.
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

void FakeDevice::StartAccept()
{
    // One connection at a time: the next is accepted once the current one has ended, and
    // waits in the listen queue until then.
    if (!Listening || Net->Client.is_open())
        return;
    Net->Listener.async_accept(
        [this](const asio::error_code& failed, asio::ip::tcp::socket accepted)
        {
            if (failed)
            {
                // An aborted accept means that the listener was closed; any other failure is
                // followed by a new try.
                if (failed != asio::error::operation_aborted)
                    StartAccept();
                return;
            }
            // Each write leaves as a segment of its own, as the device's writes do.
            asio::error_code ignored;
            accepted.set_option(asio::ip::tcp::no_delay(true), ignored);
            Net->Client = std::move(accepted);
            {
                // Half a request from the previous connection must not run into this one. The full
                // record of bytes and lines is kept across connections.
                std::lock_guard<std::mutex> lock(Mutex);
                CurrentLine.clear();
                CurrentRequest.clear();
                Escaped = false;
                ++Accepted;
            }
            StartRead();
        });
}

// One read is outstanding at a time, and the next begins only after the bytes are handled, because
// they share ReadBuffer.
void FakeDevice::StartRead()
{
    Net->Client.async_read_some(asio::buffer(ReadBuffer),
                                [this](const asio::error_code& failed, size_t count)
                                {
                                    // The socket was closed by CloseClient, which has already
                                    // started the next accept.
                                    if (failed == asio::error::operation_aborted)
                                        return;
                                    if (failed)
                                    {
                                        asio::error_code ignored;
                                        Net->Client.close(ignored);
                                        StartAccept();
                                        return;
                                    }
                                    HandleBytes(ReadBuffer, count);
                                    // CloseClient may have run after the read completed but before
                                    // this handler did.
                                    if (Net->Client.is_open())
                                        StartRead();
                                });
}

void FakeDevice::WriteFully(const Bytes& bytes)
{
    if (!Net->Client.is_open())
        return;
    asio::error_code ignored;
    asio::write(Net->Client, asio::buffer(bytes), ignored);
}

// Parses under the lock but writes after releasing it, so a test can still read the record during
// the pauses. The parsing state lives in members: a request may be spread over several reads, and
// a DLE at the end of one read escapes the first byte of the next.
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
                // An escaped byte is taken as data whatever its value: 10 0A adds 0A to the line
                // and does not end it.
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
                // Cleared for an empty line as well, so an LF sent after the status request's CR
                // does not become the start of the next request.
                CurrentLine.clear();
                CurrentRequest.clear();
            }
            else if (byte != Cr)
            {
                CurrentLine.push_back(byte);
            }
        }
    }
    // The pause follows the last of several answers too: three answers with a gap of 150 ms hold
    // the loop for about 450 ms, and posted sends wait that long.
    for (const Bytes& answer : answers)
    {
        WriteFully(answer);
        // Separate writes reach the monitor as separate reads only if time passes between them.
        if (answers.size() > 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
}

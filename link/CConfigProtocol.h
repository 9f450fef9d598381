#pragma once

#include "link/DeviceConfig.h"
#include "link/LinkTimings.h"
#include "link/PollResult.h"

#include <wx/datetime.h>
#include <wx/socket.h>
#include <wx/string.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class wxIPV4address;

/// Refusal text for a command that arrives while a link operation is waiting.
constexpr char LinkBusyText[] = "Busy: wait for the current operation to finish";

/// The one TCP connection to the device: opens and closes it, reports its edges, sends the
/// periodic status request, hands over what the device sends, and exchanges the framed
/// configuration commands.
///
/// Everything runs on the GUI thread. The long waits (connect, replies, pauses) keep the
/// window's events flowing, so a menu command or a timer tick can arrive while one of them
/// is in progress: link operations never nest. A poll step, connect, exchange or fetch that
/// starts inside another returns at once without touching the socket, and a Disconnect
/// inside one abandons it promptly instead of closing the socket under it.
class CConfigProtocol : public wxSocketClient
{
public:
    CConfigProtocol();
    ~CConfigProtocol() override;

    /// Opens the link to host:port: two attempts, a pause between them. On failure appends
    /// "Failed to connect to host:port." to message and returns false.
    bool ConnectTo(const wchar_t* host, uint16_t port, wxString& message);

    /// Closes the link, or abandons the link operation in progress. Always true; never
    /// writes message.
    bool Disconnect(wxString& message);

    /// One poll step: reports the link's edges, sends "status" when due and hands over
    /// up to 1,023 received bytes as text: first any bytes that came in behind the reply of
    /// the last exchange (also when the link has gone down since), then what is waiting on
    /// the socket. NUL bytes are handed on as they came: each ends a text, which the
    /// decoder reads. Never waits for input and never dispatches window events.
    PollResult Poll(wxString& text);

    /// Sends one command in a DLE-escaped frame and waits for the line that begins with
    /// prefix. Bytes read behind the reply line are kept for the next poll step, unless
    /// another exchange starts first (it discards whatever arrived before its command).
    /// Positive: the reply line's length with its terminator, line in reply.
    /// Negative: the device's "Error: " or "Unknown command" line, NUL-ended in reply,
    /// minus its length. Zero: no usable reply.
    int16_t Transact(const uint8_t* command, uint16_t length, const char* prefix, uint8_t* reply, uint16_t size,
                     uint8_t attempts);

    /// Reads the whole configuration into config. On failure replaces message with the
    /// reason and returns false; records of the steps before the failure stay.
    bool ReadConfig(DeviceConfig& config, wxString& message);

    /// CRC-16/ARC of data, starting from initial.
    static uint16_t Crc16(const uint8_t* data, uint16_t length, uint16_t initial);

    /// True while a connect, poll step, exchange or configuration fetch is in progress.
    bool IsBusy() const { return Busy; }

    /// Replaces the waits and pauses (tests use short ones).
    void SetTimings(const LinkTimings& timings) { Timings = timings; }
    /// The clock of the status schedule: steady, so that setting the system clock neither
    /// silences the status request nor sends one at once. The schedule reads it in whole
    /// seconds.
    using StatusClock = std::function<std::chrono::steady_clock::time_point()>;
    /// Replaces the steady clock of the status schedule (tests move time by hand); it is
    /// still read in whole seconds.
    void SetClock(StatusClock clock) { Clock = std::move(clock); }

private:
    class Operation;

    bool AttemptConnect(const wxIPV4address& address);
    int16_t Exchange(const uint8_t* command, uint16_t length, const char* prefix, uint8_t* reply, uint16_t size,
                     uint8_t attempts);
    int16_t AwaitReply(const char* prefix, size_t prefixLength, uint8_t* reply, uint16_t size);
    bool WriteAll(const uint8_t* bytes, size_t count);
    bool FetchStep(char selector, uint8_t* reply, size_t& lineLength, wxString& message);
    bool PauseKeepingWindowAlive(long milliseconds);
    int16_t NoReply();
    void CloseIfReadFailedForGood();
    /// The status schedule's clock, read in whole seconds.
    std::chrono::steady_clock::time_point StatusClockReading() const;

    /// When the next status request is due; empty until the link is first seen up.
    std::optional<std::chrono::steady_clock::time_point> NextStatusTime;
    bool LinkUp;

    /// Bytes read behind the last exchange's reply line, not yet handed on.
    std::vector<uint8_t> Unread;

    bool Busy = false;
    bool AbandonRequested = false;
    LinkTimings Timings;
    StatusClock Clock;
};

/*
 * Helpers for tests of a CConfigProtocol link: shortened timings, a loopback connection and two
 * bounded waits. PollUntilNews calls Poll and so moves the link on, while WaitUntilBytesWait only
 * asks the socket for its unread count and leaves the bytes there.
 */
#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <chrono>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#endif

LinkTimings ShortTimings()
{
    LinkTimings timings;
    timings.ConnectWait = 1000;
    timings.ConnectRetryPause = 200;
    timings.SettleAfterConnect = 20;
    timings.PauseBeforeSend = 20;
    timings.PauseAfterSend = 5;
    timings.ReplyWait = 250;
    return timings;
}

PollResult PollUntilNews(CConfigProtocol& link, wxString& text, int timeoutMs)
{
    const wxMilliClock_t end = wxGetLocalTimeMillis() + timeoutMs;
    // The clock is tested before the first Poll, so a timeoutMs of 0 returns PollIdle without
    // polling.
    while (wxGetLocalTimeMillis() < end)
    {
        text.clear();
        const PollResult result = link.Poll(text);
        if (result != PollIdle)
            return result;
        wxMilliSleep(5);
    }
    text.clear();
    return PollIdle;
}

namespace
{
/// Received bytes waiting unread on the link's socket.
size_t BytesWaiting(CConfigProtocol& link)
{
#ifdef _WIN32
    u_long count = 0;
    if (ioctlsocket(link.GetSocket(), FIONREAD, &count) != 0)
        return 0;
#else
    int count = 0;
    // A failed query counts as nothing waiting, so WaitUntilBytesWait keeps trying until its
    // deadline.
    if (ioctl(link.GetSocket(), FIONREAD, &count) != 0 || count < 0)
        return 0;
#endif
    return static_cast<size_t>(count);
}
} // namespace

bool WaitUntilBytesWait(CConfigProtocol& link, size_t bytes, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (BytesWaiting(link) < bytes)
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        wxMilliSleep(5);
    }
    return true;
}

void ConnectOnLoopback(CConfigProtocol& link, uint16_t port)
{
    wxString message;
    // A failed assertion returns from this helper only; the calling test runs on unless it checks
    // HasFatalFailure().
    ASSERT_TRUE(link.ConnectTo(L"127.0.0.1", port, message)) << message;
    ASSERT_TRUE(message.empty());
}

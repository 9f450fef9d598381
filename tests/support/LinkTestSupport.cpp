#include "support/LinkTestSupport.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>
#include <wx/utils.h>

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

void ConnectOnLoopback(CConfigProtocol& link, uint16_t port)
{
    wxString message;
    ASSERT_TRUE(link.ConnectTo(L"127.0.0.1", port, message)) << message;
    ASSERT_TRUE(message.empty());
}

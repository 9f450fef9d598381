// A connect to a peer that never answers: the link waits for it twice, with the retry pause
// between, then gives up with one line naming the address. Once with the link as it comes,
// which pins the device's own waits (2 s twice, 1 s between), and once with the tests' short
// timings, which shows that the waits follow the timings set.
#include "link/CConfigProtocol.h"
#include "support/LinkTestSupport.h"
#include "support/UnansweringPeer.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>

#include <optional>
#include <ostream>

namespace
{
struct UnansweredConnect
{
    const char* Name;
    std::optional<LinkTimings> Timings; ///< none: the link's own
    long AtLeastMs;                     ///< the attempt takes at least this long
    std::optional<long> AtMostMs;       ///< and at most this long
};

void PrintTo(const UnansweredConnect& row, std::ostream* out)
{
    *out << row.Name;
}

/// Two waits for the connect and the pause between them.
long TwoWaitsAndThePause(const LinkTimings& timings)
{
    return 2 * timings.ConnectWait + timings.ConnectRetryPause;
}

class UnansweredConnectTimes : public ::testing::TestWithParam<UnansweredConnect>
{
};

const UnansweredConnect Rows[] = {
    // Two waits of 2 s with the 1 s pause between them: about 5 s.
    {"DefaultTimings", std::nullopt, 4500, 6500},
    {"ShortTimings", ShortTimings(), TwoWaitsAndThePause(ShortTimings()), std::nullopt},
};
} // namespace

TEST_P(UnansweredConnectTimes, GivesUpAfterTwoWaitsWithOneLine)
{
    const UnansweredConnect& row = GetParam();
    UnansweringPeer peer;
    CConfigProtocol link;
    if (row.Timings)
        link.SetTimings(*row.Timings);
    wxString message;
    const wxMilliClock_t start = wxGetLocalTimeMillis();
    EXPECT_FALSE(link.ConnectTo(L"127.0.0.1", peer.Port(), message));
    const long elapsed = wxMilliClockToLong(wxGetLocalTimeMillis() - start);
    EXPECT_GE(elapsed, row.AtLeastMs);
    if (row.AtMostMs)
    {
        EXPECT_LE(elapsed, *row.AtMostMs);
    }
    EXPECT_EQ(wxString::Format("Failed to connect to 127.0.0.1:%d.", peer.Port()), message);
    EXPECT_FALSE(link.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(ConnectWaits, UnansweredConnectTimes, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<UnansweredConnect>& info)
                         { return std::string(info.param.Name); });

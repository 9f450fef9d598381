// Setting the system clock back while the link waits: its pauses and the tick's data budget
// run on the steady clock, so neither stretches and a flooding device cannot hold a tick.
#include "WallClockShift.h"

#include "app/LinkTick.h"
#include "link/CConfigProtocol.h"
#include "link/ConfigCommands.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
using std::chrono::milliseconds;

constexpr milliseconds AnHour{3600 * 1000};

/// Ends the test program with a message if the guarded operation has not finished in time:
/// a wait that runs on the wall clock would otherwise hang the test for an hour.
class Watchdog
{
public:
    Watchdog(const char* what, std::chrono::seconds limit)
        : Guard(
              [this, what, limit]
              {
                  std::unique_lock<std::mutex> lock(Mutex);
                  if (!Finished.wait_for(lock, limit, [this] { return Done; }))
                  {
                      std::fprintf(stderr, "%s has not finished after %lld s: it waits on the wall clock\n", what,
                                   static_cast<long long>(limit.count()));
                      std::_Exit(1);
                  }
              })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Done = true;
        }
        Finished.notify_all();
        Guard.join();
    }

private:
    std::mutex Mutex;
    std::condition_variable Finished;
    bool Done = false;
    std::thread Guard;
};

/// Sets the clock back by an hour after `delay`, from a thread of its own.
std::thread SetTheClockBackAfter(milliseconds delay)
{
    return std::thread(
        [delay]
        {
            std::this_thread::sleep_for(delay);
            ShiftWallClock(-AnHour);
        });
}

class ClockSetBack : public ::testing::Test
{
protected:
    void TearDown() override { ResetWallClock(); }
};
} // namespace

TEST_F(ClockSetBack, TheToolkitSeesTheShiftedClock)
{
    const wxLongLong before = wxGetLocalTimeMillis();
    const wxDateTime beforeNow = wxDateTime::Now();
    ShiftWallClock(-AnHour);
    EXPECT_LT(wxGetLocalTimeMillis(), before - 3500 * 1000) << "the test below would prove nothing";
    EXPECT_TRUE(wxDateTime::Now() < beforeNow - wxTimeSpan::Minutes(58));
}

TEST_F(ClockSetBack, DuringThePauseBeforeACommandTheExchangeStillEndsOnTime)
{
    FakeDevice device;
    device.SetResponder([](const Bytes&) { return std::vector<Bytes>{ToBytes("Get config S OK\r\n")}; });
    CConfigProtocol link;
    LinkTimings timings = ShortTimings();
    timings.PauseBeforeSend = 400;
    link.SetTimings(timings);
    ConnectOnLoopback(link, device.Port());

    uint8_t message[CommandMessageLength];
    BuildCommandMessage("get config S", message);
    uint8_t reply[ReplyBufferSize];
    std::thread setBack = SetTheClockBackAfter(milliseconds(100));
    {
        Watchdog watchdog("an exchange whose pause saw the clock set back", std::chrono::seconds(10));
        EXPECT_EQ(16, link.Transact(message, CommandMessageLength, "Get config S OK", reply, ReplyBufferSize, 1));
    }
    setBack.join();
}

TEST_F(ClockSetBack, AFloodingDeviceCannotHoldATick)
{
    FakeDevice device;
    CConfigProtocol link;
    link.SetTimings(ShortTimings());
    ConnectOnLoopback(link, device.Port());
    auto table = TableOf({{"UCE Slave 1", 0, 2, 2, 1}});
    ReceivedTextDecoder decoder;
    ASSERT_EQ(PollConnected, ReadLinkForTick(link, decoder, *table, false).Result);

    std::atomic<bool> flooding{true};
    std::thread flood(
        [&]
        {
            const Bytes lines = ToBytes(std::string(64, ' ') + "Data in 1:05 2:30\r\n");
            while (flooding)
                device.Send(lines);
        });
    wxMilliSleep(100);
    std::thread setBack = SetTheClockBackAfter(milliseconds(5));
    {
        Watchdog watchdog("a tick while the device floods and the clock is set back", std::chrono::seconds(10));
        ReadLinkForTick(link, decoder, *table, false);
    }
    flooding = false;
    flood.join();
    setBack.join();
}

TEST_F(ClockSetBack, TheStatusRequestKeepsItsCadenceWhenTheClockIsSetBackOrForward)
{
    FakeDevice device;
    CConfigProtocol link;
    LinkTimings timings = ShortTimings();
    timings.StatusInterval = 1000; // a request every two whole seconds
    link.SetTimings(timings);
    ConnectOnLoopback(link, device.Port());
    wxString text;
    ASSERT_EQ(PollConnected, link.Poll(text));

    // Polls every 20 ms, as the window's timer would, for `ms` or until the device has
    // received `bytes` bytes.
    const auto pollUntilReceived = [&](size_t bytes, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && device.Received().size() < bytes)
        {
            link.Poll(text);
            wxMilliSleep(20);
        }
        return device.WaitFor([&] { return device.Received().size() >= bytes; }, 100);
    };
    ASSERT_TRUE(pollUntilReceived(7, 3000)) << "the first request";

    ShiftWallClock(-AnHour);
    EXPECT_TRUE(pollUntilReceived(14, 4000)) << "set back an hour: the next request still comes in seconds";

    ShiftWallClock(AnHour);
    EXPECT_FALSE(pollUntilReceived(21, 500)) << "set forward an hour: no request before its time";
    EXPECT_TRUE(pollUntilReceived(21, 4000)) << "the request after that at its time";
}

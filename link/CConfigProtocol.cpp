#include "link/CConfigProtocol.h"

#include "link/Crc16.h"
#include "link/LinkOperation.h"

#include <wx/evtloop.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <chrono>

CConfigProtocol::CConfigProtocol()
    : wxSocketClient(wxSOCKET_NONE), LinkUp(false), Clock([] { return std::chrono::steady_clock::now(); })
{
    wxSocketBase::Initialize();
    SetTimeout(2);
}

CConfigProtocol::~CConfigProtocol()
{
    Close();
}

bool CConfigProtocol::ConnectTo(const wchar_t* host, uint16_t port, wxString& message)
{
    Operation operation(*this);
    if (!operation)
    {
        message += LinkBusyText;
        return false;
    }

    const wxString hostText = host ? wxString(host) : wxString();
    // An empty host, or one that names no address, leaves the address at 0.0.0.0, which the
    // system takes for this machine: its attempts fail without opening anything.
    wxIPV4address address;
    const bool addressKnown = !hostText.empty() && address.Hostname(hostText);
    address.Service(port);

    Close();
    Unread.clear();
    bool connected = addressKnown && AttemptConnect(address);
    if (!connected && PauseKeepingWindowAlive(Timings.ConnectRetryPause))
        connected = addressKnown && AttemptConnect(address);
    if (connected && PauseKeepingWindowAlive(Timings.SettleAfterConnect))
        return true;

    Close();
    message << "Failed to connect to " << hostText << ":" << wxString::Format("%d", port) << ".";
    return false;
}

// A non-blocking connect whose wait keeps the window alive; the toolkit's blocking connect
// would freeze it for the whole timeout.
bool CConfigProtocol::AttemptConnect(const wxIPV4address& address)
{
    if (AbandonRequested)
        return false;
    if (Connect(address, false))
        return true;
    // A refused or invalid connect fails at once; one in progress reports that it would block.
    if (LastError() != wxSOCKET_WOULDBLOCK)
        return false;
    WaitOnConnect(Timings.ConnectWait / 1000, Timings.ConnectWait % 1000);
    return IsConnected() && !AbandonRequested;
}

bool CConfigProtocol::Disconnect(wxString& /*message*/)
{
    if (Busy)
    {
        // The operation in progress owns the socket: ask it to give up and close the link
        // itself as it unwinds.
        AbandonRequested = true;
        InterruptWait();
        return true;
    }
    Close();
    return true;
}

// Waits while the window goes on handling its events, unless the link operation is
// abandoned meanwhile. Returns false when it was. The pause is measured on the steady clock:
// setting the system clock back must not stretch it.
bool CConfigProtocol::PauseKeepingWindowAlive(long milliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!AbandonRequested)
    {
        // Rounded up: the pause never ends early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        wxEventLoopBase* const loop = wxEventLoopBase::GetActive();
        if (loop && wxThread::IsMain())
            loop->DispatchTimeout(static_cast<unsigned long>(left));
        else
            wxMilliSleep(static_cast<unsigned long>(left));
    }
    return !AbandonRequested;
}

uint16_t CConfigProtocol::Crc16(const uint8_t* data, uint16_t length, uint16_t initial)
{
    return ComputeCrc16(data, length, initial);
}

// The status clock read in whole seconds: with the strict due test of the poll step, the
// first status request goes out in the first step of a later second than the up edge's,
// and the next ones about 31 seconds apart.
std::chrono::steady_clock::time_point CConfigProtocol::StatusClockReading() const
{
    return std::chrono::floor<std::chrono::seconds>(Clock());
}

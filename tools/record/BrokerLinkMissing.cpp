// A recorder built without the broker's client library: --mqtt is refused on the command
// line (BrokerAvailable), so the link is never started.
#include "BrokerLink.h"
#include "BrokerOptions.h"

class BrokerLink::Session
{
};

BrokerLink::BrokerLink(BrokerSettings settings, BrokerOutbox& outbox, Report report)
    : Settings(std::move(settings)), Outbox(outbox), Say(std::move(report))
{
}

BrokerLink::~BrokerLink() = default;

void BrokerLink::Start()
{
}

void BrokerLink::Stop(std::chrono::milliseconds)
{
}

void BrokerLink::Run()
{
}

bool BrokerLink::WaitBeforeAttempt(std::chrono::milliseconds)
{
    return false;
}

void BrokerLink::ReportLine(const std::string&)
{
}

bool BrokerAvailable()
{
    return false;
}

bool BrokerTlsAvailable()
{
    return false;
}

#include "BrokerLink.h"
#include "BrokerOptions.h"
#include "BrokerTopics.h"
#include "ReconnectBackoff.h"
#include "RecordPlatform.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace
{
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/// Messages handed to the library and not yet acknowledged, at most: enough to keep a
/// loopback or a LAN busy, few enough that a lost session sends little twice.
constexpr size_t InFlightWindow = 200;
/// How long one turn of the loop waits for the socket: the longest a change waits before it
/// is handed to the broker, and how soon a stop is seen.
constexpr int LoopWaitMs = 10;
/// How long a stop waits for "offline" to be acknowledged and the session to close.
constexpr milliseconds GoodbyeWait{2000};
/// How long a connect may wait for the broker's answer: a broker that takes the connection
/// but never answers is given up like one that refuses.
constexpr milliseconds AnswerWait{10000};

constexpr char Online[] = "online";
constexpr char Offline[] = "offline";

void StartLibrary()
{
    static std::once_flag started;
    std::call_once(started, [] { mosquitto_lib_init(); });
}

std::string Seconds(milliseconds wait)
{
    const long long tenths = (wait.count() + 50) / 100;
    return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " s";
}

/// Why the broker refused the client: "refused: not authorised".
std::string RefusalOf(int connackCode)
{
    std::string reason = mosquitto_connack_string(connackCode);
    const std::string opening = "Connection Refused: ";
    if (reason.rfind(opening, 0) == 0)
        reason.erase(0, opening.size());
    if (!reason.empty() && reason.back() == '.')
        reason.pop_back();
    return "refused: " + reason;
}

/// What OpenSSL said, without its code: "certificate verify failed".
std::string TlsReason(const std::string& logLine)
{
    const size_t reason = logLine.rfind(':');
    return reason == std::string::npos ? logLine : logLine.substr(reason + 1);
}
} // namespace

/// One connection's client: the library's handle with the will, credentials and TLS set,
/// the messages in flight by their message id, and how the session ended.
class BrokerLink::Session
{
public:
    Session(const BrokerSettings& settings, BrokerOutbox& outbox) : Settings(settings), Outbox(outbox)
    {
        Client = mosquitto_new(settings.ClientId.c_str(), true, this);
    }
    ~Session()
    {
        if (Client != nullptr)
            mosquitto_destroy(Client);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Begins the connect. False, with the reason, when it cannot even begin.
    bool Begin(std::string& reason)
    {
        if (Client == nullptr)
            return Fail(reason, "cannot make an MQTT client: out of memory");
        mosquitto_int_option(Client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_int_option(Client, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_int_option(Client, MOSQ_OPT_SEND_MAXIMUM, static_cast<int>(InFlightWindow));
        mosquitto_connect_callback_set(Client, &Session::OnConnect);
        mosquitto_disconnect_callback_set(Client, &Session::OnDisconnect);
        mosquitto_publish_callback_set(Client, &Session::OnPublish);
        mosquitto_log_callback_set(Client, &Session::OnLog);
        const std::string status = BrokerTopic::Status(Settings.Prefix);
        int rc = mosquitto_will_set(Client, status.c_str(), static_cast<int>(std::strlen(Offline)), Offline,
                                    Settings.Qos, true);
        if (rc == MOSQ_ERR_SUCCESS && !Settings.User.empty())
            rc = mosquitto_username_pw_set(Client, Settings.User.c_str(),
                                           Settings.Password.empty() ? nullptr : Settings.Password.c_str());
        if (rc == MOSQ_ERR_SUCCESS && Settings.Tls)
        {
            const auto orNull = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
            if (Settings.CaFile.empty())
                mosquitto_int_option(Client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
            rc = mosquitto_tls_set(Client, orNull(Settings.CaFile), nullptr, orNull(Settings.CertFile),
                                   orNull(Settings.KeyFile), nullptr);
        }
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_connect_async(Client, Settings.Host.c_str(), Settings.Port, Settings.KeepAliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS)
            return Fail(reason, ReasonOf(rc));
        BegunAt = Clock::now();
        return true;
    }

    /// One turn: the socket's news, then what waits to be published. False, with the
    /// reason, once the session has ended.
    bool Turn(std::string& reason)
    {
        if (!Up)
            if (const int error = FailedConnectError(mosquitto_socket(Client), LoopWaitMs); error != 0)
                return Fail(reason, SystemErrorText(error));
        const int rc = mosquitto_loop(Client, LoopWaitMs, 1);
        if (!Ended.empty())
            return Fail(reason, Ended);
        if (rc != MOSQ_ERR_SUCCESS)
            return Fail(reason, ReasonOf(rc));
        if (Up)
            return PublishWaiting(reason);
        if (Clock::now() - BegunAt > AnswerWait)
            return Fail(reason, "no answer within " + Seconds(AnswerWait));
        return true;
    }

    bool IsUp() const { return Up; }
    bool JustCameUp()
    {
        const bool came = CameUp;
        CameUp = false;
        return came;
    }

    /// Publishes "offline" and waits for the broker to take it, then disconnects cleanly:
    /// the will is not sent.
    void SayGoodbye()
    {
        int mid = 0;
        const std::string status = BrokerTopic::Status(Settings.Prefix);
        GoodbyeMid = -1;
        if (mosquitto_publish(Client, &mid, status.c_str(), static_cast<int>(std::strlen(Offline)), Offline,
                              Settings.Qos, true) == MOSQ_ERR_SUCCESS)
            GoodbyeMid = Settings.Qos == 0 ? -1 : mid;
        const auto until = Clock::now() + GoodbyeWait;
        while (GoodbyeMid != -1 && Ended.empty() && Clock::now() < until &&
               mosquitto_loop(Client, LoopWaitMs, 1) == MOSQ_ERR_SUCCESS)
        {
        }
        mosquitto_disconnect(Client);
        while (Ended.empty() && Clock::now() < until && mosquitto_loop(Client, LoopWaitMs, 1) == MOSQ_ERR_SUCCESS)
        {
        }
    }

private:
    static bool Fail(std::string& reason, const std::string& text)
    {
        reason = text;
        return false;
    }

    std::string ReasonOf(int rc) const
    {
        switch (rc)
        {
        case MOSQ_ERR_TLS:
            return "TLS: " + (LastError.empty() ? std::string("handshake failed") : TlsReason(LastError));
        case MOSQ_ERR_ERRNO: return SystemErrorText(errno);
        case MOSQ_ERR_EAI: return "cannot resolve the host name";
        case MOSQ_ERR_CONN_LOST: return "connection lost";
        default:
        {
            std::string reason = mosquitto_strerror(rc);
            if (!reason.empty() && reason.back() == '.')
                reason.pop_back();
            return reason;
        }
        }
    }

    /// Hands the library what waits, while the window has room. The first message goes at
    /// once; the rest of a burst is held back until all of it is written.
    bool PublishWaiting(std::string& reason)
    {
        BrokerOutbox::Message message;
        if (!Outbox.Next(message, InFlightWindow))
            return true;
        if (!Publish(message, reason))
            return false;
        if (!Outbox.Next(message, InFlightWindow))
            return true;
        const int socket = mosquitto_socket(Client);
        HoldSocketWrites(socket, true);
        bool published = true;
        do
            published = Publish(message, reason);
        while (published && Outbox.Next(message, InFlightWindow));
        HoldSocketWrites(socket, false);
        return published;
    }

    bool Publish(BrokerOutbox::Message& message, std::string& reason)
    {
        const std::string topic =
            message.Retained ? Settings.Prefix + "/" + message.Level : BrokerTopic::Changes(Settings.Prefix);
        int mid = 0;
        const int rc = mosquitto_publish(Client, &mid, topic.c_str(), static_cast<int>(message.Payload.size()),
                                         message.Payload.data(), Settings.Qos, message.Retained);
        if (rc != MOSQ_ERR_SUCCESS)
            return Fail(reason, ReasonOf(rc));
        // At QoS 0 the library has written it before it returns: nothing is acknowledged.
        if (Settings.Qos == 0)
            Outbox.Acknowledged(message);
        else
            InFlight.emplace(mid, std::move(message));
        return true;
    }

    static Session& Of(void* self) { return *static_cast<Session*>(self); }

    static void OnConnect(mosquitto*, void* self, int rc)
    {
        Session& session = Of(self);
        if (rc != 0)
        {
            session.Ended = RefusalOf(rc);
            return;
        }
        session.Up = true;
        session.CameUp = true;
        // A new session: "online" first, then every retained value and what was in flight.
        session.Outbox.Restart();
        const std::string status = BrokerTopic::Status(session.Settings.Prefix);
        mosquitto_publish(session.Client, nullptr, status.c_str(), static_cast<int>(std::strlen(Online)), Online,
                          session.Settings.Qos, true);
    }

    static void OnDisconnect(mosquitto*, void* self, int rc)
    {
        Session& session = Of(self);
        if (session.Ended.empty())
            session.Ended = rc == 0 ? "disconnected" : "connection lost";
        session.Up = false;
    }

    static void OnPublish(mosquitto*, void* self, int mid)
    {
        Session& session = Of(self);
        if (mid == session.GoodbyeMid)
            session.GoodbyeMid = -1;
        const auto message = session.InFlight.find(mid);
        if (message == session.InFlight.end())
            return;
        session.Outbox.Acknowledged(message->second);
        session.InFlight.erase(message);
    }

    static void OnLog(mosquitto*, void* self, int level, const char* text)
    {
        if (level == MOSQ_LOG_ERR && text != nullptr)
            Of(self).LastError = text;
    }

    const BrokerSettings& Settings;
    BrokerOutbox& Outbox;
    mosquitto* Client = nullptr;
    std::map<int, BrokerOutbox::Message> InFlight;
    bool Up = false;
    bool CameUp = false;
    int GoodbyeMid = -1;
    Clock::time_point BegunAt{};
    std::string Ended;     ///< why the session ended, once it has
    std::string LastError; ///< the library's last error line (TLS)
};

BrokerLink::BrokerLink(BrokerSettings settings, BrokerOutbox& outbox, Report report)
    : Settings(std::move(settings)), Outbox(outbox), Say(std::move(report))
{
    StartLibrary();
}

BrokerLink::~BrokerLink()
{
    Stop(milliseconds(0));
}

void BrokerLink::Start()
{
    Thread = std::thread([this] { Run(); });
}

void BrokerLink::Stop(milliseconds drain)
{
    {
        const std::lock_guard<std::mutex> held(StopLock);
        if (!Stopping)
            Drain = drain;
        Stopping = true;
    }
    StopSignal.notify_all();
    if (Thread.joinable())
        Thread.join();
}

void BrokerLink::ReportLine(const std::string& text)
{
    Say("broker " + Settings.Address() + ": " + text);
}

bool BrokerLink::WaitBeforeAttempt(milliseconds wait)
{
    std::unique_lock<std::mutex> held(StopLock);
    return !StopSignal.wait_for(held, wait, [this] { return Stopping; });
}

void BrokerLink::Run()
{
    ReconnectBackoff backoff(std::random_device{}(), ReconnectBackoff::LongestBrokerWait);
    bool failedBefore = false;
    Clock::time_point downSince = Clock::now();
    const auto stopping = [this]
    {
        const std::lock_guard<std::mutex> held(StopLock);
        return Stopping;
    };
    const auto sayDropped = [this](bool away)
    {
        if (const long long dropped = Outbox.TakeDropped(); dropped > 0)
            ReportLine(std::to_string(dropped) + " change" + (dropped == 1 ? "" : "s") + " dropped " +
                       (away ? "while the broker was away" : "while the broker took them slower than they came") +
                       " (the queue holds " + std::to_string(Settings.QueueBound) + ")");
    };
    // Changes dropped while the broker is there are said at most this often.
    constexpr std::chrono::seconds DropReportPeriod{10};
    Clock::time_point droppedSaidAt = Clock::now();

    while (!stopping())
    {
        Session session(Settings, Outbox);
        std::string reason;
        bool running = session.Begin(reason);
        while (running && !stopping())
        {
            running = session.Turn(reason);
            if (session.JustCameUp())
            {
                SessionUp = true;
                backoff.Reset();
                if (failedBefore)
                    ReportLine("connected again after " +
                               Seconds(std::chrono::duration_cast<milliseconds>(Clock::now() - downSince)));
                sayDropped(true);
                droppedSaidAt = Clock::now();
                failedBefore = false;
            }
            else if (session.IsUp() && Clock::now() - droppedSaidAt >= DropReportPeriod)
            {
                sayDropped(false);
                droppedSaidAt = Clock::now();
            }
        }
        if (running)
        {
            // Stopping: what waits goes out for a while, then the goodbye.
            const auto until = Clock::now() + Drain;
            while (running && session.IsUp() && (Outbox.Changes() > 0 || Outbox.InFlight() > 0) && Clock::now() < until)
                running = session.Turn(reason);
            if (running && session.IsUp())
                session.SayGoodbye();
            break;
        }
        if (SessionUp.exchange(false) || !failedBefore)
            downSince = Clock::now();
        const milliseconds wait = backoff.Next();
        ReportLine(reason + "; next attempt in " + Seconds(wait));
        failedBefore = true;
        if (!WaitBeforeAttempt(wait))
            break;
    }
    sayDropped(!SessionUp.exchange(false));
    if (const size_t left = Outbox.Changes(); left > 0)
        ReportLine(std::to_string(left) + " change" + (left == 1 ? "" : "s") + " not published: the recorder stopped");
}

bool BrokerAvailable()
{
    return true;
}

bool BrokerTlsAvailable()
{
    // Set by the build: the Windows build's library has no TLS.
    return QUORVANE_BROKER_TLS != 0;
}

/*
 * Runs a real mosquitto broker on a loopback port for the tests. The constructor picks the port
 * and writes the configuration and password files; Start launches the program and waits until the
 * port answers, and End stops it. Port and files belong to the object and not to one run, so Start
 * after End brings the broker back at the same Url with the same settings.
 */
#include "support/BrokerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{
constexpr char BrokerPath[] = "/usr/sbin/mosquitto";
constexpr char PasswordToolPath[] = "/usr/bin/mosquitto_passwd";

// Checks the TCP connection alone, without TLS or MQTT, so it works for both kinds of listener.
bool Accepts(uint16_t port)
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(probe);
    return connected;
}
} // namespace

// Binding with port 0 lets the system choose an unused port, which getsockname then reads back.
// The probe is closed so that the broker can bind the port itself. Returns 0 when either call
// fails.
uint16_t FreeLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

BrokerProcess::BrokerProcess(BrokerSetup setup) : Setup(std::move(setup))
{
    ListenPort = FreeLoopbackPort();
    std::ostringstream config;
    // Runs as whoever starts it (root in the tests' namespace stays root): its files are ours.
    config << "user root\n"
           << "listener " << ListenPort << " 127.0.0.1\n"
           << "log_dest file " << Files.PathOf("broker.log") << "\n"
           << "log_type error\nlog_type warning\nlog_type notice\n"
           << "persistence " << (Setup.Persistence ? "true" : "false") << "\n"
           << "persistence_location " << Files.PathOf("") << "\n";
    if (Setup.Users.empty())
        config << "allow_anonymous true\n";
    else
    {
        // The file has to exist first, because mosquitto_passwd without -c adds users to an
        // existing file.
        const std::string passwords = Files.Write("passwords", "");
        for (const auto& [user, password] : Setup.Users)
            RunProgram(PasswordToolPath, {"-b", passwords, user, password});
        config << "allow_anonymous false\npassword_file " << passwords << "\n";
    }
    if (!Setup.CertFile.empty())
        config << "certfile " << Setup.CertFile << "\nkeyfile " << Setup.KeyFile << "\ncafile " << Setup.CaFile << "\n";
    Files.Write("mosquitto.conf", config.str());
}

bool BrokerProcess::Start()
{
    Broker =
        std::make_unique<ProgramProcess>(BrokerPath, std::vector<std::string>{"-c", Files.PathOf("mosquitto.conf")});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        if (Accepts(ListenPort))
            return true;
        // A broker that has already ended, for example over a bad configuration, fails at once
        // without using up the ten seconds.
        if (Broker->WaitForEnd(0))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Does nothing when no broker was started or it was already ended, so a repeated call is harmless.
void BrokerProcess::End(int signal)
{
    if (!Broker)
        return;
    Broker->Signal(signal);
    Broker->WaitForEnd(10000);
    Broker.reset();
}

std::string BrokerProcess::Url() const
{
    return std::string(Setup.CertFile.empty() ? "mqtt" : "mqtts") + "://127.0.0.1:" + std::to_string(ListenPort);
}

// Reads the file afresh on each call; the text is empty while the broker has not created it.
std::string BrokerProcess::Log() const
{
    std::ifstream file(Files.PathOf("broker.log"));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

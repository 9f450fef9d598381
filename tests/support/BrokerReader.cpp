#include "support/BrokerReader.h"

#include <signal.h>

#include <fstream>
#include <sstream>

namespace
{
constexpr char SubscriberPath[] = "/usr/bin/mosquitto_sub";

std::vector<std::string> Arguments(uint16_t port, const std::string& filter, const BrokerLogin& login)
{
    std::vector<std::string> arguments = {"-h", "127.0.0.1", "-p", std::to_string(port), "-t", filter};
    if (!login.CaFile.empty())
        arguments.insert(arguments.end(), {"--cafile", login.CaFile});
    if (!login.User.empty())
        arguments.insert(arguments.end(), {"-u", login.User, "-P", login.Password});
    return arguments;
}

std::vector<BrokerMessage> MessagesOf(const std::string& text)
{
    std::vector<BrokerMessage> messages;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            messages.push_back({line, std::string()});
        else
            messages.push_back({line.substr(0, space), line.substr(space + 1)});
    }
    return messages;
}
} // namespace

BrokerSubscriber::BrokerSubscriber(uint16_t port, const std::string& filter, const BrokerSubscriberSetup& setup)
{
    // Every message as "topic payload" on a line of its own (the payloads are one-line JSON
    // or a word).
    std::vector<std::string> arguments = Arguments(port, filter, setup.Login);
    arguments.push_back("-v");
    if (!setup.PersistentId.empty())
        arguments.insert(arguments.end(), {"-c", "-i", setup.PersistentId, "-q", "1"});
    ProgramStart start;
    start.OutputFile = Files.PathOf("messages");
    Reader = std::make_unique<ProgramProcess>(SubscriberPath, arguments, start);
}

std::vector<BrokerMessage> BrokerSubscriber::Messages() const
{
    std::ifstream file(Files.PathOf("messages"));
    std::ostringstream text;
    text << file.rdbuf();
    // The subscriber writes through a buffer: its last line may be only part written.
    const std::string written = text.str();
    return MessagesOf(written.substr(0, written.rfind('\n') + 1));
}

void BrokerSubscriber::End()
{
    if (!Reader)
        return;
    Reader->Signal(SIGTERM);
    Reader->WaitForEnd(5000);
    Reader.reset();
}

std::map<std::string, std::string> RetainedMessages(uint16_t port, const std::string& filter, const BrokerLogin& login)
{
    // The retained messages come at once on subscribing, flagged as retained, among the live
    // ones of the moment; a second of listening takes them all.
    std::vector<std::string> arguments = Arguments(port, filter, login);
    arguments.insert(arguments.end(), {"-F", "%r %t %p", "-W", "1"});
    const ProgramEnd end = RunProgram(SubscriberPath, arguments, 10000);
    std::map<std::string, std::string> retained;
    for (const BrokerMessage& message : MessagesOf(end.Output))
    {
        const BrokerMessage unflagged = MessagesOf(message.Payload).at(0);
        if (message.Topic == "1" && !unflagged.Payload.empty())
            retained[unflagged.Topic] = unflagged.Payload;
    }
    return retained;
}

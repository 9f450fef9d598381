/*
 * Plays the monitor's end of the TCP connection to a simulated device and checks what comes back.
 * Incoming bytes pass through Fill into Received, where they stay for the life of the client;
 * ReadLine cuts lines out of that buffer by moving Parsed, while WaitForEnding and WaitForClose
 * use it without moving Parsed. The waiting methods turn their time into one deadline, so a
 * trickle of bytes cannot stretch it. Exchange and FetchConfiguration build request and reply
 * steps on top.
 */
#include "SimTestSupport.h"

#include "link/CommandFrame.h"
#include "link/ConfigCommands.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
// Clamped at 0 because poll takes a negative time as a wait without end; at 0 it still notices
// bytes that are already there.
int RemainingMs(TestClock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TestClock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// The pair DLE DLE gives one DLE. A DLE at the very end has nothing to escape and vanishes.
std::string DeEscape(const std::string& wire)
{
    std::string text;
    bool escaped = false;
    for (char byte : wire)
    {
        if (!escaped && static_cast<uint8_t>(byte) == Dle)
        {
            escaped = true;
            continue;
        }
        escaped = false;
        text.push_back(byte);
    }
    return text;
}

// Accepts one to six decimal digits, a colon and exactly two upper-case hex digits: 12:0A becomes
// {12, 10}. The limit of six digits keeps std::stoi from overflowing, and `update` is left alone
// when the item is refused.
bool ParseItem(const std::string& item, std::pair<int, int>& update)
{
    const size_t colon = item.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 6 || item.size() != colon + 3)
        return false;
    for (size_t i = 0; i < colon; ++i)
        if (!std::isdigit(static_cast<unsigned char>(item[i])))
            return false;
    for (size_t i = colon + 1; i < item.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(item[i])) && (item[i] < 'A' || item[i] > 'F'))
            return false;
    update = {std::stoi(item.substr(0, colon)), std::stoi(item.substr(colon + 1), nullptr, 16)};
    return true;
}

/// The items of a data message, or nothing when the line is not one.
std::optional<std::vector<std::pair<int, int>>> ParseDataMessage(const std::string& line)
{
    size_t listStart = std::string::npos;
    for (const char* keyword : {"Data in ", "Data out ", "Database changed: "})
        if (line.rfind(keyword, 0) == 0)
            listStart = std::strlen(keyword);
    if (listStart == std::string::npos || listStart >= line.size())
        return std::nullopt;
    std::vector<std::pair<int, int>> updates;
    std::istringstream items(line.substr(listStart));
    std::string item;
    size_t itemsLength = 0;
    while (std::getline(items, item, ' '))
    {
        std::pair<int, int> update;
        if (!ParseItem(item, update))
            return std::nullopt;
        updates.push_back(update);
        itemsLength += item.size() + 1;
    }
    // getline swallows a blank at the end, so lengths are compared: "1:05 2:30" has 9 characters
    // and counts 5 + 5 = 10, which is 9 + 1. With a blank behind it the list has 10 characters,
    // the count stays 10, and the line is refused. Two blanks in a row already fail above as an
    // empty item.
    if (itemsLength != line.size() - listStart + 1) // single blanks only, none at the end
        return std::nullopt;
    return updates;
}

} // namespace

long long MillisecondsSince(TestClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TestClock::now() - start).count();
}

MonitorClient::MonitorClient(uint16_t port)
{
    Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (Socket >= 0 && connect(Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Close();
}

MonitorClient::~MonitorClient()
{
    Close();
}

// May be called repeatedly, since Socket becomes -1. Received is kept, so ReadLine can still
// return lines that came before.
void MonitorClient::Close()
{
    if (Socket >= 0)
        close(Socket);
    Socket = -1;
}

// send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a write to a closed
// connection return an error where SIGPIPE would end the test program.
void MonitorClient::SendRaw(const std::string& bytes)
{
    size_t sent = 0;
    while (Socket >= 0 && sent < bytes.size())
    {
        const ssize_t count = send(Socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            break;
        sent += static_cast<size_t>(count);
    }
    EXPECT_EQ(sent, bytes.size()) << "send to the simulator failed";
}

void MonitorClient::SendCommand(const std::string& text)
{
    SendRaw(Framed(WithCrc(text)));
}

// The limit is checked between sends of the whole pattern, so the total can pass maxBytes: a
// 100-byte pattern with a limit of 250 can reach 300.
size_t MonitorClient::SendUntilFull(const std::string& pattern, size_t maxBytes)
{
    size_t sent = 0;
    while (Socket >= 0 && sent < maxBytes)
    {
        const ssize_t count = send(Socket, pattern.data(), pattern.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count <= 0)
            break;
        sent += static_cast<size_t>(count);
    }
    return sent;
}

// False covers time-out, close and error alike; PeerClosed tells a lost connection from a
// time-out, and once set it stops further reads.
bool MonitorClient::Fill(TestClock::time_point deadline)
{
    if (Socket < 0 || PeerClosed)
        return false;
    pollfd ready = {Socket, POLLIN, 0};
    if (poll(&ready, 1, RemainingMs(deadline)) <= 0)
        return false;
    char buffer[65536];
    const ssize_t count = recv(Socket, buffer, sizeof buffer, 0);
    if (count <= 0)
    {
        PeerClosed = true;
        return false;
    }
    Received.append(buffer, static_cast<size_t>(count));
    ++ReadCount;
    return true;
}

std::optional<DeviceLine> MonitorClient::ReadLine(int timeoutMs)
{
    const auto deadline = TestClock::now() + std::chrono::milliseconds(timeoutMs);
    // Both variables live across the Fill calls, so a DLE at the end of one piece still covers the
    // first byte of the next. On a time-out Parsed still marks the start of the unfinished line,
    // and the next call scans it again from there.
    size_t scanned = Parsed;
    bool escaped = false;
    for (;;)
    {
        for (; scanned < Received.size(); ++scanned)
        {
            const auto byte = static_cast<uint8_t>(Received[scanned]);
            if (escaped)
                escaped = false;
            else if (byte == Dle)
                escaped = true;
            else if (byte == Cr || byte == Lf)
            {
                const std::string wire = Received.substr(Parsed, scanned - Parsed);
                Parsed = scanned + 1;
                // With CR LF, the CR ends the line and the LF then ends an empty one, which is
                // skipped here.
                if (!wire.empty())
                    return DeviceLine{wire, DeEscape(wire)};
            }
        }
        if (!Fill(deadline))
            return std::nullopt;
    }
}

std::optional<DeviceLine> MonitorClient::ReadLineStartingWith(const std::string& prefix, int timeoutMs)
{
    const auto deadline = TestClock::now() + std::chrono::milliseconds(timeoutMs);
    // Even with no time left, ReadLine still hands out complete lines that are already in the
    // buffer.
    while (std::optional<DeviceLine> line = ReadLine(RemainingMs(deadline)))
        if (line->Text.rfind(prefix, 0) == 0)
            return line;
    return std::nullopt;
}

bool MonitorClient::WaitForEnding(const std::string& ending, int timeoutMs)
{
    const auto deadline = TestClock::now() + std::chrono::milliseconds(timeoutMs);
    auto endsRight = [&]
    {
        return Received.size() >= ending.size() &&
               Received.compare(Received.size() - ending.size(), ending.size(), ending) == 0;
    };
    while (!endsRight())
        if (!Fill(deadline))
            return false;
    return true;
}

// Reads until Fill fails, then PeerClosed decides whether that was the close or the deadline.
bool MonitorClient::WaitForClose(int timeoutMs)
{
    const auto deadline = TestClock::now() + std::chrono::milliseconds(timeoutMs);
    while (Fill(deadline))
    {
    }
    return PeerClosed;
}

// Takes the next unread line as the reply, so lines that came earlier must have been read before.
std::optional<DeviceLine> Exchange(MonitorClient& client, const std::string& command, int timeoutMs)
{
    client.SendCommand(command);
    return client.ReadLine(timeoutMs);
}

std::optional<std::string> FetchConfiguration(MonitorClient& client, DeviceConfig& config)
{
    // Sends one step and checks its reply: the prefix, then exactly the record.
    auto step = [&](char selector, void* record, size_t recordSize) -> std::optional<std::string>
    {
        const ConfigStep expected = ConfigStepFor(selector);
        const std::optional<DeviceLine> reply = Exchange(client, expected.Command);
        if (!reply)
            return expected.Command + ": no reply";
        if (reply->Text.rfind(expected.Prefix, 0) != 0)
            return expected.Command + ": reply \"" + reply->Text + "\"";
        // Measured on the text without escapes, as a record byte equal to CR, LF or DLE takes two
        // bytes on the wire.
        const size_t expectedLength = recordSize == 0 ? expected.Prefix.size() : RecordOffset + recordSize;
        if (reply->Text.size() != expectedLength)
            return expected.Command + ": reply of " + std::to_string(reply->Text.size()) + " bytes, expected " +
                   std::to_string(expectedLength);
        if (recordSize != 0)
            std::memcpy(record, reply->Text.data() + RecordOffset, recordSize);
        return std::nullopt;
    };

    // The first failure skips the steps behind it, but records copied before it stay in config.
    // The header has to come before the nodes because its NodeCount sets how many are asked for.
    std::optional<std::string> failure = step('S', nullptr, 0);
    if (!failure)
        failure = step('0', &config.Header, sizeof config.Header);
    for (int node = 0; !failure && node < std::min<int>(config.Header.NodeCount, MaxNodes); ++node)
        failure = step(static_cast<char>('1' + node), &config.Nodes[node], sizeof(NodeConfig));
    if (!failure)
        failure = step('E', config.Trailer, sizeof config.Trailer);
    if (!failure)
        failure = step('D', nullptr, 0);
    return failure;
}

bool IsDataMessage(const std::string& line)
{
    return ParseDataMessage(line).has_value();
}

std::vector<std::pair<int, int>> DataUpdates(const std::string& line)
{
    return ParseDataMessage(line).value_or(std::vector<std::pair<int, int>>{});
}

// The process id keeps test programs running side by side from sharing a file. The temporary
// stream closes at the end of its statement, so the content is written out before the path is
// returned.
std::string WriteTempFile(const std::string& name, const std::string& content)
{
    const std::string path = ::testing::TempDir() + "quorvane_sim_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    // A Windows build writes its text files with CR LF line ends: read them as LF.
    std::string text = read.str();
    // After the erase, `at` points to the LF, so the search goes on behind the removed CR and CR
    // CR LF loses just one CR.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
        text.erase(at, 1);
    return text;
}

// The recorder publishing to a real broker: Debian's mosquitto on 127.0.0.1 with a
// configuration and data folder of its own, read back by Debian's mosquitto_sub, against
// the simulator. The recorder also writes its files, the oracle of what the broker must hold.
#include "RecordTestSupport.h"

#include "support/BrokerProcess.h"
#include "support/BrokerReader.h"
#include "support/ProgramProcess.h"
#include "support/ScratchFolder.h"
#include "support/SimulatorProcess.h"
#include "support/UnansweringPeer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace
{
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + milliseconds(timeoutMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(milliseconds(50));
    }
    return true;
}

std::string Device(uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

std::string PrefixOf(uint16_t devicePort)
{
    return "quorvane/127.0.0.1_" + std::to_string(devicePort);
}

/// quorvane-record as a process, recording to JSON Lines files in a folder of its own and
/// publishing to the broker.
class RecorderRun
{
public:
    /// `environment`: variables set for it, "NAME=value", as a service's environment file
    /// sets them.
    RecorderRun(uint16_t devicePort, const std::string& brokerUrl, std::vector<std::string> more = {},
                const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> arguments = environment;
        arguments.insert(arguments.end(), {QUORVANE_RECORD_PATH, "--out", Files.PathOf("recording")});
        if (!brokerUrl.empty())
            arguments.insert(arguments.end(), {"--mqtt", brokerUrl});
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.push_back(Device(devicePort));
        Process = std::make_unique<ProgramProcess>("/usr/bin/env", arguments);
    }

    /// The whole records written so far.
    std::vector<Json> Records() const
    {
        std::error_code ignored;
        for (const fs::directory_entry& file : fs::directory_iterator(Files.PathOf("recording"), ignored))
        {
            const std::string text = ReadText(file.path().string());
            return RecordsOf(text.substr(0, text.rfind('\n') + 1));
        }
        return {};
    }

    std::string Errors() { return Process->ErrorsSoFar(); }

    /// Stops it with the signal; the end, or nothing when it did not end within 15 s.
    std::optional<ProgramEnd> Stop(int signal = SIGTERM)
    {
        Process->Signal(signal);
        return Process->WaitForEnd(15000);
    }

    ScratchFolder Files;
    std::unique_ptr<ProgramProcess> Process;
};

/// The changes a reader got, by their sequence numbers, each one once (a change sent again
/// after a lost session is dropped, as the docs tell readers to), in the order they came.
/// Fails the test when a change comes out of order or differs from an earlier copy.
std::vector<Json> ChangesOnce(const std::vector<BrokerMessage>& messages, const std::string& topic)
{
    std::vector<Json> changes;
    std::map<long long, Json> seen;
    for (const BrokerMessage& message : messages)
    {
        if (message.Topic != topic)
            continue;
        const Json change = Json::parse(message.Payload);
        const long long seq = change.at("seq");
        if (const auto copy = seen.find(seq); copy != seen.end())
        {
            EXPECT_EQ(copy->second, change) << "a change sent again is the same message";
            continue;
        }
        if (!changes.empty())
        {
            EXPECT_GT(seq, changes.back().at("seq").get<long long>()) << "the changes come in order";
        }
        seen[seq] = change;
        changes.push_back(change);
    }
    return changes;
}

/// A broker's change message as the file's record: without its sequence number and start.
Json AsRecord(Json change)
{
    change.erase("seq");
    change.erase("started");
    return change;
}

/// The file's change records, numbered as the broker numbers them: from 1 in the recording.
std::map<long long, Json> NumberedChanges(const std::vector<Json>& records)
{
    std::map<long long, Json> numbered;
    for (const Json& change : OfType(records, "change"))
        numbered[static_cast<long long>(numbered.size()) + 1] = change;
    return numbered;
}

/// Each row's value in each direction as the file leaves it: "rows/3/in" to its hex and bits.
std::map<std::string, std::pair<std::string, std::string>> LastRowValues(const std::vector<Json>& records)
{
    std::map<std::string, std::pair<std::string, std::string>> values;
    for (const Json& record : records)
    {
        const std::string type = record.at("type");
        if (type == "configuration" && !record.value("repeated", false))
        {
            values.clear();
            int row = 0;
            for (const Json& window : record.at("rows"))
            {
                for (const char* dir : {"in", "out"})
                {
                    const int length = window.at(std::string(dir) + "_length");
                    std::string bits;
                    for (int k = 0; k < length; ++k)
                        bits += (k > 0 ? " " : "") + std::string(8, '0');
                    values["rows/" + std::to_string(row) + "/" + dir] = {std::string(2 * length, '0'), bits};
                }
                ++row;
            }
        }
        if (type == "change")
            values["rows/" + std::to_string(record.at("row").get<int>()) + "/" + record.at("dir").get<std::string>()] =
                {record.at("hex"), record.at("bits")};
    }
    return values;
}

/// The rows' values among retained messages, as LastRowValues gives them.
std::map<std::string, std::pair<std::string, std::string>>
RetainedRowValues(const std::map<std::string, std::string>& retained, const std::string& prefix)
{
    std::map<std::string, std::pair<std::string, std::string>> values;
    for (const auto& [topic, payload] : retained)
        if (topic.rfind(prefix + "/rows/", 0) == 0)
        {
            const Json value = Json::parse(payload);
            values[topic.substr(prefix.size() + 1)] = {value.at("hex"), value.at("bits")};
        }
    return values;
}

size_t ChangeCount(const std::vector<Json>& records)
{
    return OfType(records, "change").size();
}
} // namespace

TEST(Broker, EveryChangeArrivesInOrderAsTheFileHasItAndTheRowsKeepTheLastValues)
{
    BrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    SimulatorProcess simulator({"--rate-ms", "20"});
    ASSERT_TRUE(simulator.Started());
    const std::string prefix = PrefixOf(simulator.Port());
    BrokerSubscriber reader(broker.Port(), prefix + "/#");
    std::this_thread::sleep_for(milliseconds(300)); // subscribed before the first change

    RecorderRun recorder(simulator.Port(), broker.Url(), {"--count", "80"});
    const std::optional<ProgramEnd> end = recorder.Process->WaitForEnd(30000);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->ExitCode) << end->Errors;
    EXPECT_EQ("", end->Errors);
    const std::vector<Json> records = recorder.Records();
    ASSERT_EQ(80u, ChangeCount(records));

    ASSERT_TRUE(WaitUntil([&] { return ChangesOnce(reader.Messages(), prefix + "/changes").size() >= 80; }, 10000));
    const std::vector<Json> changes = ChangesOnce(reader.Messages(), prefix + "/changes");
    const std::map<long long, Json> numbered = NumberedChanges(records);
    ASSERT_EQ(numbered.size(), changes.size());
    for (const Json& change : changes)
    {
        EXPECT_EQ(numbered.at(change.at("seq")), AsRecord(change));
        EXPECT_EQ(OfType(records, "recording").at(0).at("started"), change.at("started"));
    }

    const std::map<std::string, std::string> retained = RetainedMessages(broker.Port(), prefix + "/#");
    EXPECT_EQ(LastRowValues(records), RetainedRowValues(retained, prefix));
    EXPECT_EQ("offline", retained.at(prefix + "/status")) << "a clean stop says so";
    EXPECT_EQ("up", Json::parse(retained.at(prefix + "/link")).at("link"));
    Json config = Json::parse(retained.at(prefix + "/config"));
    EXPECT_EQ(OfType(records, "configuration").at(0), config);
    EXPECT_EQ(0u, retained.count(prefix + "/changes")) << "changes are not retained";
}

TEST(Broker, AStoppedAndRestartedBrokerWithPersistenceLosesNoChange)
{
    BrokerSetup setup;
    setup.Persistence = true;
    BrokerProcess broker(setup);
    ASSERT_TRUE(broker.Start()) << broker.Log();
    SimulatorProcess simulator({"--rate-ms", "50"});
    ASSERT_TRUE(simulator.Started());
    const std::string prefix = PrefixOf(simulator.Port());
    BrokerSubscriberSetup historian;
    historian.PersistentId = "historian";
    BrokerSubscriber reader(broker.Port(), prefix + "/changes", historian);
    std::this_thread::sleep_for(milliseconds(300));

    RecorderRun recorder(simulator.Port(), broker.Url());
    ASSERT_TRUE(WaitUntil([&] { return ChangesOnce(reader.Messages(), prefix + "/changes").size() >= 20; }, 20000));
    broker.End(SIGTERM);
    const size_t before = ChangeCount(recorder.Records());
    // The device goes on changing while the broker is away.
    ASSERT_TRUE(WaitUntil([&] { return ChangeCount(recorder.Records()) >= before + 20; }, 20000));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const size_t after = ChangeCount(recorder.Records());
    ASSERT_TRUE(
        WaitUntil([&] { return ChangesOnce(reader.Messages(), prefix + "/changes").size() >= after + 20; }, 30000));
    const std::optional<ProgramEnd> end = recorder.Stop();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->ExitCode) << end->Errors;
    const std::vector<Json> records = recorder.Records();
    ASSERT_TRUE(WaitUntil(
        [&] { return ChangesOnce(reader.Messages(), prefix + "/changes").size() >= ChangeCount(records); }, 10000));

    const std::vector<Json> changes = ChangesOnce(reader.Messages(), prefix + "/changes");
    const std::map<long long, Json> numbered = NumberedChanges(records);
    ASSERT_EQ(numbered.size(), changes.size()) << "every change of the file reached the historian, none twice";
    for (const Json& change : changes)
        EXPECT_EQ(numbered.at(change.at("seq")), AsRecord(change));
    EXPECT_NE(std::string::npos, end->Errors.find("connected again")) << end->Errors;
}

TEST(Broker, ABrokerKilledWithoutPersistenceGetsEveryRetainedTopicBackAndEveryChangeAfter)
{
    BrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    SimulatorProcess simulator({"--rate-ms", "50"});
    ASSERT_TRUE(simulator.Started());
    const std::string prefix = PrefixOf(simulator.Port());
    RecorderRun recorder(simulator.Port(), broker.Url());
    ASSERT_TRUE(WaitUntil([&] { return ChangeCount(recorder.Records()) >= 10; }, 20000));

    broker.End(SIGKILL);
    std::this_thread::sleep_for(milliseconds(500));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    // Within seconds the recorder is back and has said everything again.
    std::map<std::string, std::string> retained;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            retained = RetainedMessages(broker.Port(), prefix + "/#");
            return retained.count(prefix + "/status") && retained.count(prefix + "/config") &&
                   RetainedRowValues(retained, prefix).size() == LastRowValues(recorder.Records()).size();
        },
        15000));
    EXPECT_EQ("online", retained.at(prefix + "/status"));
    EXPECT_EQ("up", Json::parse(retained.at(prefix + "/link")).at("link"));

    BrokerSubscriber reader(broker.Port(), prefix + "/#");
    ASSERT_TRUE(WaitUntil([&] { return ChangesOnce(reader.Messages(), prefix + "/changes").size() >= 20; }, 20000));
    const std::optional<ProgramEnd> end = recorder.Stop();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->ExitCode) << end->Errors;
    const std::vector<Json> records = recorder.Records();
    const std::map<long long, Json> numbered = NumberedChanges(records);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const std::vector<Json> changes = ChangesOnce(reader.Messages(), prefix + "/changes");
            return !changes.empty() && changes.back().at("seq") == static_cast<long long>(numbered.size());
        },
        10000));

    // From the first change the new reader got, every later one, in order.
    const std::vector<Json> changes = ChangesOnce(reader.Messages(), prefix + "/changes");
    long long expected = changes.front().at("seq");
    for (const Json& change : changes)
    {
        ASSERT_EQ(expected, change.at("seq")) << "a change after the broker came back is missing";
        EXPECT_EQ(numbered.at(expected), AsRecord(change));
        ++expected;
    }
    EXPECT_EQ(LastRowValues(records), RetainedRowValues(RetainedMessages(broker.Port(), prefix + "/#"), prefix));
}

TEST(Broker, TheStatusSaysOfflineWhenTheRecorderEnds)
{
    // Killed, the broker says it with the recorder's last will; stopped, the recorder says it.
    struct Row
    {
        int Signal;
        int ExitCode;
        bool SaysGoodbye; ///< disconnects cleanly, which the broker logs as such
    };
    for (const Row row : {Row{SIGKILL, -1, false}, Row{SIGTERM, 0, true}})
    {
        SCOPED_TRACE(row.Signal == SIGKILL ? "SIGKILL" : "SIGTERM");
        BrokerProcess broker;
        ASSERT_TRUE(broker.Start()) << broker.Log();
        SimulatorProcess simulator;
        ASSERT_TRUE(simulator.Started());
        const std::string prefix = PrefixOf(simulator.Port());
        BrokerSubscriber reader(broker.Port(), prefix + "/status");
        RecorderRun recorder(simulator.Port(), broker.Url());
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                const std::vector<BrokerMessage> messages = reader.Messages();
                return !messages.empty() && messages.back().Payload == "online";
            },
            15000));
        const std::optional<ProgramEnd> end = recorder.Stop(row.Signal);
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(row.ExitCode, end->ExitCode) << end->Errors;
        ASSERT_TRUE(WaitUntil([&] { return reader.Messages().back().Payload == "offline"; }, 10000));
        EXPECT_EQ("offline", RetainedMessages(broker.Port(), prefix + "/status").at(prefix + "/status"));
        const std::string goodbye =
            "Client quorvane-record-127.0.0.1_" + std::to_string(simulator.Port()) + " disconnected.";
        EXPECT_EQ(row.SaysGoodbye, broker.Log().find(goodbye) != std::string::npos) << broker.Log();
    }
}

TEST(Broker, TheLinkTopicFollowsTheDeviceAndAReturnRepublishesTheTable)
{
    BrokerProcess broker;
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const uint16_t port = FreeLoopbackPort();
    const std::vector<std::string> listen = {"--listen", Device(port)};
    auto simulator = std::make_unique<SimulatorProcess>(listen, SimulatorListen::AsArgued);
    ASSERT_TRUE(simulator->Started());
    const std::string prefix = PrefixOf(port);
    BrokerSubscriber reader(broker.Port(), prefix + "/#");
    RecorderRun recorder(port, broker.Url());
    const auto last = [&](const std::string& level)
    {
        std::string payload;
        for (const BrokerMessage& message : reader.Messages())
            if (message.Topic == prefix + "/" + level)
                payload = message.Payload;
        return payload.empty() ? Json::object() : Json::parse(payload);
    };
    const auto count = [&](const std::string& level)
    {
        const std::vector<BrokerMessage> messages = reader.Messages();
        return std::count_if(messages.begin(), messages.end(),
                             [&](const BrokerMessage& message) { return message.Topic == prefix + "/" + level; });
    };
    ASSERT_TRUE(WaitUntil([&] { return last("link").value("link", "") == "up" && count("config") == 1; }, 15000));
    const long rowsOnce = count("rows/0/in");

    simulator.reset(); // the device goes away
    ASSERT_TRUE(WaitUntil([&] { return last("link").value("link", "") == "down"; }, 10000));
    const Json down = last("link");

    simulator = std::make_unique<SimulatorProcess>(listen, SimulatorListen::AsArgued);
    ASSERT_TRUE(simulator->Started());
    ASSERT_TRUE(WaitUntil([&] { return last("link").value("link", "") == "up" && count("config") == 2; }, 20000));
    EXPECT_GT(last("link").at("time").get<std::string>(), down.at("time").get<std::string>());
    EXPECT_GT(count("rows/0/in"), rowsOnce) << "the new table's rows are published again";
    const std::map<std::string, std::string> retained = RetainedMessages(broker.Port(), prefix + "/#");
    EXPECT_EQ("up", Json::parse(retained.at(prefix + "/link")).at("link"));
    EXPECT_EQ(last("config"), Json::parse(retained.at(prefix + "/config")));
    ASSERT_TRUE(recorder.Stop().has_value());
}

namespace
{
/// A certificate authority and a server certificate for 127.0.0.1 that it signed, made with
/// openssl in the test's folder.
struct TestCertificates
{
    explicit TestCertificates(const ScratchFolder& files)
    {
        const auto openssl = [](const std::vector<std::string>& arguments)
        { return RunProgram("/usr/bin/openssl", arguments, 30000).ExitCode == 0; };
        CaFile = files.PathOf("ca.pem");
        OtherCaFile = files.PathOf("other-ca.pem");
        CertFile = files.PathOf("server.pem");
        KeyFile = files.PathOf("server.key");
        const std::string extensions = files.Write("server.ext", "subjectAltName=IP:127.0.0.1\n");
        Made =
            openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test CA", "-keyout",
                     files.PathOf("ca.key"), "-out", CaFile}) &&
            openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Other CA", "-keyout",
                     files.PathOf("other-ca.key"), "-out", OtherCaFile}) &&
            openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", KeyFile, "-out",
                     files.PathOf("server.csr")}) &&
            openssl({"x509", "-req", "-in", files.PathOf("server.csr"), "-CA", CaFile, "-CAkey", files.PathOf("ca.key"),
                     "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", CertFile});
    }
    bool Made = false;
    std::string CaFile;
    std::string OtherCaFile;
    std::string CertFile;
    std::string KeyFile;
};
} // namespace

TEST(Broker, ARefusingBrokerIsToldAndTriedAgainWhileTheFilesGoOn)
{
    ScratchFolder files;
    const TestCertificates certificates(files);
    ASSERT_TRUE(certificates.Made);
    const std::string secret = "correct horse";
    const std::string wrongSecret = "battery staple";
    struct Row
    {
        const char* Name;
        bool Tls;
        std::vector<std::string> Options;
        const char* Reason;
    };
    const Row rows[] = {
        {"a wrong password",
         false,
         {"--mqtt-user", "plant", "--mqtt-password-file", files.Write("wrong", wrongSecret + "\n")},
         "refused: not authorised"},
        {"no user where the broker wants one", false, {}, "refused: not authorised"},
        {"a certificate authority that did not sign the broker's",
         true,
         {"--mqtt-cafile", certificates.OtherCaFile},
         "certificate verify failed"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.Name);
        BrokerSetup setup;
        setup.Users["plant"] = secret;
        if (row.Tls)
            setup = BrokerSetup{false, {}, certificates.CertFile, certificates.KeyFile, certificates.CaFile};
        BrokerProcess broker(setup);
        ASSERT_TRUE(broker.Start()) << broker.Log();
        SimulatorProcess simulator({"--rate-ms", "50"});
        ASSERT_TRUE(simulator.Started());
        RecorderRun recorder(simulator.Port(), broker.Url(), row.Options);

        // One line per failed attempt, waits growing from a second.
        const std::regex failure("quorvane-record: broker 127\\.0\\.0\\.1:" + std::to_string(broker.Port()) +
                                 ": [^\\n]*" + row.Reason + "[^\\n]*; next attempt in ([0-9.]+) s\\n");
        std::vector<double> waits;
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                waits.clear();
                const std::string errors = recorder.Errors();
                for (auto line = std::sregex_iterator(errors.begin(), errors.end(), failure);
                     line != std::sregex_iterator(); ++line)
                    waits.push_back(std::stod((*line)[1]));
                return waits.size() >= 2;
            },
            20000))
            << recorder.Errors();
        EXPECT_GE(waits[0], 0.8);
        EXPECT_LE(waits[0], 1.0);
        EXPECT_GE(waits[1], 1.6);
        EXPECT_LE(waits[1], 2.0);
        // The recording goes on all the while.
        const size_t before = ChangeCount(recorder.Records());
        ASSERT_TRUE(WaitUntil([&] { return ChangeCount(recorder.Records()) > before; }, 10000));
        const std::optional<ProgramEnd> end = recorder.Stop();
        ASSERT_TRUE(end.has_value());
        EXPECT_EQ(0, end->ExitCode) << end->Errors;
        EXPECT_EQ(std::string::npos, end->Errors.find(secret));
        EXPECT_EQ(std::string::npos, end->Errors.find(wrongSecret));
        // A password over plain MQTT is said once to travel in clear.
        const bool passwordInClear = !row.Tls && !row.Options.empty();
        size_t warnings = 0;
        for (size_t at = 0; (at = end->Errors.find("travels in clear", at)) != std::string::npos; ++at)
            ++warnings;
        EXPECT_EQ(passwordInClear ? 1u : 0u, warnings) << end->Errors;
    }
}

TEST(Broker, ABrokerThatNeverAnswersIsGivenUpAndTriedAgain)
{
    const UnansweringPeer silent;
    SimulatorProcess simulator({"--rate-ms", "50"});
    ASSERT_TRUE(simulator.Started());
    RecorderRun recorder(simulator.Port(), "mqtt://127.0.0.1:" + std::to_string(silent.Port()));
    const std::string said = "quorvane-record: broker 127.0.0.1:" + std::to_string(silent.Port()) +
                             ": no answer within 10 s; next attempt in ";
    ASSERT_TRUE(WaitUntil([&] { return recorder.Errors().find(said) != std::string::npos; }, 30000))
        << recorder.Errors();
    EXPECT_GT(ChangeCount(recorder.Records()), 0u) << "the recording went on meanwhile";
    const std::optional<ProgramEnd> end = recorder.Stop();
    ASSERT_TRUE(end.has_value()) << "a stop does not wait for the broker";
    EXPECT_EQ(0, end->ExitCode);
}

TEST(Broker, ATlsBrokerTakesTheRecordingWithItsAuthorityAndTheRightPassword)
{
    ScratchFolder files;
    const TestCertificates certificates(files);
    ASSERT_TRUE(certificates.Made);
    BrokerSetup setup{
        false, {{"plant", "correct horse"}}, certificates.CertFile, certificates.KeyFile, certificates.CaFile};
    BrokerProcess broker(setup);
    ASSERT_TRUE(broker.Start()) << broker.Log();
    SimulatorProcess simulator;
    ASSERT_TRUE(simulator.Started());
    // Everything but the authority from the environment, as the service's environment file
    // gives it.
    const std::string prefix = "plant/line-1/io";
    RecorderRun recorder(simulator.Port(), "", {"--mqtt-cafile", certificates.CaFile},
                         {"QUORVANE_MQTT=" + broker.Url(), "QUORVANE_MQTT_USER=plant",
                          "QUORVANE_MQTT_PASSWORD_FILE=" + files.Write("password", "correct horse\n"),
                          "QUORVANE_MQTT_PREFIX=" + prefix});
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const auto retained =
                RetainedMessages(broker.Port(), prefix + "/#", {certificates.CaFile, "plant", "correct horse"});
            return retained.count(prefix + "/status") && retained.at(prefix + "/status") == "online";
        },
        15000))
        << recorder.Errors();
    const std::optional<ProgramEnd> end = recorder.Stop();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->ExitCode);
    EXPECT_EQ("", end->Errors) << "over TLS the password is no worry";
}

namespace
{
/// A device of one UCE slave whose first data byte counts up from 1 to `count`, one
/// message every 100 ms, then falls silent.
std::string CountingScenario(int count)
{
    std::string script;
    for (int value = 1; value <= count; ++value)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s    { \"at_ms\": %d, \"line\": \"Data in 1:%02X\" }",
                      value > 1 ? ",\n" : "", 100 * value, value);
        script += line;
    }
    return R"({
  "nodes": [ { "type": 4, "slaves": [ { "id": 1, "in_start": 0, "in_length": 1, "out_start": 1, "out_length": 1 } ] } ],
  "pattern": "script",
  "script": [
)" + script +
           "\n  ]\n}";
}
} // namespace

TEST(Broker, PastTheQueueBoundTheOldestWaitingChangesAreDroppedAndSaid)
{
    BrokerSetup setup;
    setup.Persistence = true;
    BrokerProcess broker(setup);
    ASSERT_TRUE(broker.Start()) << broker.Log();
    ScratchFolder files;
    constexpr int Count = 40;
    SimulatorProcess simulator({"--scenario", files.Write("counting.json", CountingScenario(Count))});
    ASSERT_TRUE(simulator.Started());
    const std::string prefix = PrefixOf(simulator.Port());
    BrokerSubscriberSetup historian;
    historian.PersistentId = "historian";
    BrokerSubscriber reader(broker.Port(), prefix + "/changes", historian);
    std::this_thread::sleep_for(milliseconds(300));
    constexpr size_t Bound = 5;
    RecorderRun recorder(simulator.Port(), broker.Url(), {"--mqtt-queue", std::to_string(Bound)});
    ASSERT_TRUE(WaitUntil([&] { return !ChangesOnce(reader.Messages(), prefix + "/changes").empty(); }, 20000));

    // The broker is away while the device sends the rest: far more than the queue holds. (A
    // machine that runs the recorder late may find two messages in one read: their changes
    // are one change record, as in the monitor's log.)
    broker.End(SIGTERM);
    const auto lastValue = [&]
    {
        const std::vector<Json> changes = OfType(recorder.Records(), "change");
        return changes.empty() ? std::string() : changes.back().at("hex").get<std::string>();
    };
    char last[3];
    std::snprintf(last, sizeof last, "%02X", Count);
    ASSERT_TRUE(WaitUntil([&] { return lastValue() == last; }, 20000)) << recorder.Errors();
    const long long total = static_cast<long long>(ChangeCount(recorder.Records()));
    const size_t away = total - ChangesOnce(reader.Messages(), prefix + "/changes").size();
    ASSERT_GT(away, 2 * Bound) << "the outage came too late in the script";
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const std::regex dropped("broker [^\\n]*: ([0-9]+) changes dropped while the broker was away \\(the queue holds " +
                             std::to_string(Bound) + "\\)");
    std::smatch said;
    std::string errors;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            errors = recorder.Errors();
            return std::regex_search(errors, said, dropped);
        },
        20000))
        << errors;
    const long long droppedCount = std::stoll(said[1]);

    // Right after the reconnect the rows are right again: the recorder's table as it stands.
    const std::vector<Json> records = recorder.Records();
    EXPECT_EQ(LastRowValues(records), RetainedRowValues(RetainedMessages(broker.Port(), prefix + "/#"), prefix));
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            const std::vector<Json> changes = ChangesOnce(reader.Messages(), prefix + "/changes");
            return !changes.empty() && changes.back().at("seq") == total;
        },
        10000))
        << "the historian's last change: " << ChangesOnce(reader.Messages(), prefix + "/changes").back() << "\n"
        << recorder.Errors() << broker.Log();
    const std::optional<ProgramEnd> end = recorder.Stop();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(0, end->ExitCode) << end->Errors;

    // What the historian got: everything up to the outage, then the newest the queue held;
    // the one run of changes between them is exactly those said to be dropped.
    const std::vector<Json> changes = ChangesOnce(reader.Messages(), prefix + "/changes");
    long long gaps = 0;
    long long missing = 0;
    long long afterGap = 0;
    for (size_t i = 0; i < changes.size(); ++i)
    {
        const long long seq = changes[i].at("seq");
        const long long expected = i == 0 ? 1 : changes[i - 1].at("seq").get<long long>() + 1;
        if (seq != expected)
        {
            ++gaps;
            missing += seq - expected;
            afterGap = seq;
        }
    }
    EXPECT_EQ(1, gaps) << "one run of changes dropped, the oldest of the outage";
    EXPECT_EQ(droppedCount, missing);
    EXPECT_LE(total - afterGap + 1, static_cast<long long>(Bound)) << "the queue kept the newest";
}

TEST(Broker, BadUsageEndsWithStatus2AndOneLine)
{
    ScratchFolder files;
    const std::string ca = files.Write("ca.pem", "not used\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--mqtt", "http://127.0.0.1:1883"},
        {"--mqtt", "mqtt://127.0.0.1:0"},
        {"--mqtt", "mqtt://127.0.0.1:1883/path"},
        {"--mqtt", "mqtt://user:secret@127.0.0.1"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-prefix", "plant/#"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-prefix", "plant/+/io"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-prefix", "plant//io"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-prefix", "/plant"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-prefix", "$SYS/plant"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-user", "plant", "--mqtt-password-file", files.PathOf("missing")},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-password-file", ca},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-qos", "2"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-cafile", ca},
        {"--mqtt", "mqtts://127.0.0.1", "--mqtt-cert", ca},
        {"--mqtt", "mqtts://127.0.0.1", "--mqtt-cafile", files.PathOf("missing")},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-keepalive", "2"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-queue", "0"},
        {"--mqtt", "mqtt://127.0.0.1", "--mqtt-only", "--out", files.PathOf("out")},
        {"--mqtt-prefix", "plant"},
    };
    for (std::vector<std::string> arguments : cases)
    {
        arguments.push_back("127.0.0.1:23");
        const ProgramEnd end = RunProgram(QUORVANE_RECORD_PATH, arguments);
        EXPECT_EQ(2, end.ExitCode) << ::testing::PrintToString(arguments);
        EXPECT_EQ("", end.Output);
        EXPECT_EQ(1, std::count(end.Errors.begin(), end.Errors.end(), '\n')) << end.Errors;
        EXPECT_EQ(0u, end.Errors.rfind("quorvane-record: ", 0)) << end.Errors;
        EXPECT_EQ(std::string::npos, end.Errors.find("secret")) << end.Errors;
    }
    const ProgramEnd conversion =
        RunProgram(QUORVANE_RECORD_PATH, {"--from", files.PathOf("missing.jsonl"), "--mqtt", "mqtt://127.0.0.1"});
    EXPECT_EQ(2, conversion.ExitCode) << conversion.Errors;
    // The environment's values are held to the same rules.
    const ProgramEnd environment =
        RunProgram("/usr/bin/env", {"QUORVANE_MQTT=mqtt://127.0.0.1", "QUORVANE_MQTT_PREFIX=plant/#",
                                    QUORVANE_RECORD_PATH, "127.0.0.1:23"});
    EXPECT_EQ(2, environment.ExitCode) << environment.Errors;
    EXPECT_NE(std::string::npos, environment.Errors.find("--mqtt-prefix")) << environment.Errors;
}

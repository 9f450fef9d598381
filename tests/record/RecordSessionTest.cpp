// The recorder's session against a device on 127.0.0.1: the simulator in a process of its
// own (its wire log is the oracle), or the link tests' scripted fake device where a text
// must end at an exact byte. The session runs in this process, tick by tick, with the link's
// default timings, and writes JSON Lines to memory.
#include "RecordTestSupport.h"

#include "support/BenchScenario.h"
#include "support/FaultTable.h"

#include "support/ConfigResponder.h"
#include "support/FakeDevice.h"
#include "support/LinkTestSupport.h"
#include "support/ScratchFolder.h"
#include "support/SimWireLog.h"
#include "support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <sstream>

namespace
{
using std::chrono::milliseconds;

/// The grid's cells (row by row, data in then data out) that the change records leave: each
/// row and direction shows its last recorded bits, zeros where nothing was recorded.
std::vector<std::string> CellsOfRecords(const BenchScenario& bench, const std::vector<Json>& records)
{
    // Records are read in order and each one overwrites its row and direction, so what stays in
    // the map is the last value of each pair. A row that changed three times leaves just its third
    // bits.
    std::map<std::pair<int, std::string>, std::string> last;
    for (const Json& change : OfType(records, "change"))
        last[{change.at("row").get<int>(), change.at("dir").get<std::string>()}] = change.at("bits");
    // With no data the bench gives the table as built, in the same order as the result: row 0 in,
    // row 0 out, row 1 in and so on. Its size is thus twice the row count, and the loop needs no
    // other source for the number of rows.
    const std::vector<std::string> zeros = bench.Cells({});
    std::vector<std::string> cells;
    for (size_t row = 0; row < zeros.size() / 2; ++row)
        for (const char* dir : {"in", "out"})
        {
            const auto found = last.find({static_cast<int>(row), dir});
            // The zeros are looked up by position: row 3 "out" falls back to index 2 * 3 + 1 = 7,
            // row 3 "in" to index 6. The fallback keeps the width the cell has in the table, which
            // a fixed text of zeros could not.
            cells.push_back(found != last.end() ? found->second : zeros[2 * row + (dir[0] == 'o' ? 1 : 0)]);
        }
    return cells;
}

std::vector<std::string> Labels(const Json& configuration)
{
    std::vector<std::string> labels;
    for (const Json& row : configuration.at("rows"))
        labels.push_back(row.at("label"));
    return labels;
}

/// The configuration commands on the wire, as their selectors.
std::string CommandsSent(const SimWireLog& wire)
{
    // The selectors are joined without a separator, so that one comparison of strings checks which
    // commands went out, how often and in which order. A repeated or a missing command changes the
    // string.
    std::string sent;
    for (const SimWireLog::Line& command : wire.ConfigCommands())
        sent += command.Text;
    return sent;
}

/// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort()
{
    // The address is zeroed, so the port asked for is 0 and the system picks a free one.
    // getsockname reads back which one it was. The socket is closed without ever listening, so a
    // connect to that port is refused.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

size_t Count(const std::vector<Json>& records, const std::string& type)
{
    return OfType(records, type).size();
}

std::string RowName(const ::testing::TestParamInfo<FaultRow>& info)
{
    // GoogleTest puts this into the name of the test, so the names of the fault rows must be
    // unique and made of letters, digits and underscores.
    return info.param.Name;
}

// The fixture adds nothing to the parameter: each fault row builds its own bench, simulator and
// session in the test's body, so no row depends on the one before it.
class RecorderFaults : public ::testing::TestWithParam<FaultRow>
{
};
} // namespace

TEST(RecordSession, TheRecordedChangesAndTableAreTheDevicesOwnData)
{
    const BenchScenario bench = ScriptedBench();
    const ScratchFolder files;
    SimulatorProcess simulator(
        {"--scenario", files.Write("scenario.json", bench.Json()), "--log", files.PathOf("wire.log")});
    ASSERT_TRUE(simulator.Started());
    SessionRun run(simulator.Port());
    const size_t expected = bench.AllChangeLines().size();
    ASSERT_TRUE(run.TickUntil([&](const std::vector<Json>& r) { return ChangeLinesOf(r).size() >= expected; }, 10000));
    // The wait above ends as soon as enough lines are there. These further ticks give surplus
    // change records the time to show up, and the comparison of the whole list below would then
    // fail.
    run.TickFor(700); // nothing late or false follows
    const std::vector<Json> records = run.Finish();

    EXPECT_EQ(bench.AllChangeLines(), ChangeLinesOf(records));
    const std::vector<std::string> types = TypesOf(records);
    // The next check reads up to begin() + 4, which is valid only with four records or more. That
    // is why this one stops the test instead of merely noting a failure.
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{"recording", "attempt", "connected", "configuration"}),
              std::vector<std::string>(types.begin(), types.begin() + 4));
    const Json configuration = OfType(records, "configuration").at(0);
    EXPECT_EQ(bench.Labels(), Labels(configuration));
    EXPECT_FALSE(configuration.contains("error"));

    const SimWireLog wire(files.PathOf("wire.log"));
    // The order of changes was compared above. This compares the end state by another way: the
    // table worked out from the data in the simulator's own wire log against the last bits
    // recorded for each cell.
    EXPECT_EQ(bench.Cells(wire.DeviceData()), CellsOfRecords(bench, records));
    EXPECT_EQ("S01ED", CommandsSent(wire)) << "the configuration commands once, nothing else framed";
    // rfind with position 0 can match at the start alone, so this is a test for a prefix.
    for (const SimWireLog::Line& line : wire.MonitorLines())
        EXPECT_TRUE(line.Text == "status" || line.Text.rfind("get config ", 0) == 0) << line.Text;
}

TEST(RecordSession, RawTextsAreEveryByteTheDeviceSentAfterItsConfiguration)
{
    const BenchScenario bench = ScriptedBench();
    const ScratchFolder files;
    SimulatorProcess simulator({"--scenario", files.Write("scenario.json", bench.Json()), "--split-bytes", "7",
                                "--split-gap", "20", "--log", files.PathOf("wire.log")});
    ASSERT_TRUE(simulator.Started());
    // The second argument turns on the "received" records that this test reads; the tests that
    // look at changes alone leave it off.
    SessionRun run(simulator.Port(), true);
    ASSERT_TRUE(run.TickUntil(
        [&](const std::vector<Json>& r) { return ChangeLinesOf(r).size() >= bench.AllChangeLines().size(); }, 20000));
    run.TickFor(1300); // the first status answer arrives about a second after the connect
    const std::vector<Json> records = run.Finish();

    // The texts are joined before they are split into lines, because a piece of 7 bytes may end in
    // the middle of a line, or between its CR and its LF.
    std::string received;
    for (const Json& text : OfType(records, "received"))
        received += text.at("text").get<std::string>();
    std::vector<std::string> lines;
    std::string line;
    for (const char ch : received)
    {
        // CR and LF each end a line and empty lines are dropped, so a CR LF pair counts as one end
        // even if its two bytes came in different records. Text after the last line end is not
        // counted as a line.
        if (ch == '\r' || ch == '\n')
        {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        }
        else
            line += ch;
    }
    const SimWireLog wire(files.PathOf("wire.log"));
    std::vector<std::string> sent;
    bool afterD = false;
    for (const SimWireLog::Line& deviceLine : wire.DeviceLines())
    {
        // The flag is tested before it is updated, so the answer to D, the last part of the
        // configuration, is itself left out and the lines after it are taken. With the two steps
        // swapped, the list would start with that answer, which is not among the received texts.
        if (afterD)
            sent.push_back(deviceLine.Text);
        afterD = afterD || deviceLine.Text.rfind("Get config D", 0) == 0;
    }
    EXPECT_EQ(sent, lines);
    EXPECT_GE(OfType(records, "received").size(), 10u) << "pieces of 7 bytes arrive as texts of their own";
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const std::string& l) { return l.rfind("Status:", 0) == 0; }))
        << "the status answer is recorded too";
}

TEST_P(RecorderFaults, TheRecorderSurvivesAsTheMonitorDoes)
{
    const FaultRow& row = GetParam();
    const BenchScenario bench = DeviceOf(row);
    const ScratchFolder files;
    SimulatorProcess simulator(
        SimulatorArguments(row, files.Write("scenario.json", bench.Json()), files.PathOf("wire.log")));
    ASSERT_TRUE(simulator.Started());
    SessionRun run(simulator.Port());

    std::vector<Json> records;
    // A Data row keeps its connection, so it runs until the whole script is recorded. The other
    // endings take the link down, so there the down edge is what ends the wait.
    if (row.End == FaultEnding::Data)
    {
        const size_t expected = bench.AllChangeLines().size();
        EXPECT_TRUE(run.TickUntil([&](const std::vector<Json>& r) { return ChangeLinesOf(r).size() >= expected; },
                                  row.TimeoutMs));
        run.TickFor(700);
        records = run.Finish();
        EXPECT_EQ(bench.AllChangeLines(), ChangeLinesOf(records));
    }
    else
    {
        // Until the link has gone down; the next attempt would follow about a second later.
        ASSERT_TRUE(
            run.TickUntil([](const std::vector<Json>& r) { return Count(r, "disconnected") > 0; }, row.TimeoutMs))
            << ::testing::PrintToString(TypesOf(run.Records()));
        records = run.Finish();
        const Json down = OfType(records, "disconnected").at(0);
        // The first wait is based on 1000 ms and may be shortened by up to a fifth, hence the
        // range from 800 to 1000.
        EXPECT_GE(down.at("retry_in_ms"), 800);
        EXPECT_LE(down.at("retry_in_ms"), 1000);
    }

    const SimWireLog wire(files.PathOf("wire.log"));
    // Finish was called before the retry wait was over, so a second connection in the wire log
    // would mean that the recorder reconnected too early or opened the link twice.
    EXPECT_EQ(1, wire.Connections());
    CheckCommands(row, wire);

    std::vector<std::string> types = TypesOf(records);
    // How many changes there are depends on the fault, and they have their own checks. Taking them
    // out leaves the sequence of link and configuration records in its order, which the fault row
    // can state in full.
    types.erase(std::remove(types.begin(), types.end(), "change"), types.end());
    EXPECT_EQ(RecordTypes(row), types);
    switch (row.End)
    {
    case FaultEnding::Data: EXPECT_EQ(bench.Cells(wire.DeviceData()), CellsOfRecords(bench, records)); break;
    case FaultEnding::Refused:
        EXPECT_EQ(row.Reason, OfType(records, "config_failed").at(0).at("reason"));
        EXPECT_EQ(0u, Count(records, "change"));
        break;
    case FaultEnding::Closed:
        // This device does not play the bench's script, so there is no fixed list of lines to
        // compare with. The walking bit is checked by its pattern instead, and by how many rows it
        // reached.
        if (row.Plays == FaultDevice::FullTable)
            EXPECT_GE(CheckWalkingBit(bench, ChangeLinesOf(records)), 2) << "the bit went through a few rows";
        else
        {
            // The change lines of the script lines the device sent before it closed.
            EXPECT_FALSE(ChangeLinesOfSentScript(bench, wire).empty());
            EXPECT_EQ(ChangeLinesOfSentScript(bench, wire), ChangeLinesOf(records));
        }
        EXPECT_EQ(bench.Cells(wire.DeviceData()), CellsOfRecords(bench, records));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RecorderFaults, ::testing::ValuesIn(FaultRows()), RowName);

TEST(RecordSession, AfterTheSimulatorRestartsTheGapIsRecordedAndRecordingGoesOn)
{
    const BenchScenario bench = ScriptedBench();
    const ScratchFolder files;
    const std::string scenario = files.Write("scenario.json", bench.Json());
    // Held by pointer so that the process can be ended in the middle of the test and a new one put
    // in its place. The port is kept below because the session goes on trying the same address.
    auto simulator = std::make_unique<SimulatorProcess>(std::vector<std::string>{"--scenario", scenario});
    ASSERT_TRUE(simulator->Started());
    const uint16_t port = simulator->Port();
    JumpingClock clock;
    SessionRun run(port, false, &clock);
    const size_t perConnection = bench.AllChangeLines().size();
    ASSERT_TRUE(
        run.TickUntil([&](const std::vector<Json>& r) { return ChangeLinesOf(r).size() >= perConnection; }, 10000));

    simulator.reset(); // the device goes away
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "disconnected") == 1; }, 5000));
    // Its next attempt finds nothing listening; the one after that finds it back.
    clock.Jump(milliseconds(1000));
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "connect_failed") == 1; }, 10000));
    simulator = std::make_unique<SimulatorProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port), "--scenario", scenario},
        SimulatorListen::AsArgued);
    ASSERT_TRUE(simulator->Started());
    // The second wait is at most 2000 ms, so it is over after this jump, by which time the
    // simulator listens again.
    clock.Jump(milliseconds(2000));
    // The records of both connections stay in the same list, so the target is twice the lines of
    // one connection.
    ASSERT_TRUE(
        run.TickUntil([&](const std::vector<Json>& r) { return ChangeLinesOf(r).size() >= 2 * perConnection; }, 10000));
    // The configuration read set the waits back: the next outage waits a second again.
    simulator.reset();
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "disconnected") == 2; }, 5000));
    const std::vector<Json> records = run.Finish();

    std::vector<std::string> types = TypesOf(records);
    types.erase(std::remove(types.begin(), types.end(), "change"), types.end());
    EXPECT_EQ((std::vector<std::string>{"recording", "attempt", "connected", "configuration", "disconnected", "attempt",
                                        "connect_failed", "attempt", "connected", "configuration", "disconnected"}),
              types);
    const std::vector<Json> outages = OfType(records, "disconnected");
    for (const Json& outage : outages)
    {
        EXPECT_GE(outage.at("retry_in_ms"), 800) << outage;
        EXPECT_LE(outage.at("retry_in_ms"), 1000) << outage;
    }
    const std::vector<Json> attempts = OfType(records, "attempt");
    // Index 2 is the third attempt of the whole session: the first connect, the failed retry and
    // the retry that succeeded. It bears the number 2 because the count began anew when the link
    // went down.
    EXPECT_EQ(2, attempts[2].at("attempt")) << "attempts count from the down edge";
    const Json failed = OfType(records, "connect_failed").at(0);
    EXPECT_EQ("Failed to connect to 127.0.0.1:" + std::to_string(port) + ".", failed.at("reason"));
    EXPECT_GE(failed.at("retry_in_ms"), 1600) << "the second wait is twice the first";
    EXPECT_LE(failed.at("retry_in_ms"), 2000);
    // The gap, from the down edge to the new connection, includes the waits the clock jumped.
    const Json reconnected = OfType(records, "connected").at(1);
    // The two jumps alone add up to 1000 + 2000 = 3000 ms. The real time the ticks took comes on
    // top, so there is a lower bound and no upper one.
    EXPECT_GE(reconnected.at("gap_ms"), 3000);
    EXPECT_FALSE(OfType(records, "connected").at(0).contains("gap_ms"));
    // The new table starts from zero, so the same data are recorded again.
    const std::vector<std::string> lines = ChangeLinesOf(records);
    // The second half runs to the end of the list, so a surplus line after the reconnect fails the
    // comparison as well as a different one.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + perConnection),
              std::vector<std::string>(lines.begin() + perConnection, lines.end()));
}

TEST(RecordSession, WhileTheDeviceStaysAwayTheWaitsGrowToAMinute)
{
    const uint16_t port = ClosedPort();
    // The recorder's time moves only when the test moves it: however slowly the machine runs
    // the ticks, a wait ends exactly when the test says.
    ManualClock clock;
    SessionRun run(port, false, &clock);
    run.Link.SetTimings(ShortTimings());
    std::vector<Json> records;
    // Seven failures bring the wait up to its limit; the eighth and ninth show that it stays
    // there.
    for (int attempt = 1; attempt <= 9; ++attempt)
    {
        ASSERT_TRUE(run.TickUntil([&](const std::vector<Json>& r)
                                  { return Count(r, "connect_failed") == static_cast<size_t>(attempt); },
                                  5000));
        records = run.Records();
        // Before the wait is over there is no new attempt.
        clock.Advance(milliseconds(OfType(records, "connect_failed").back().at("retry_in_ms").get<long long>() - 1));
        run.TickFor(30);
        ASSERT_EQ(static_cast<size_t>(attempt), Count(run.Records(), "attempt"));
        clock.Advance(milliseconds(1));
    }
    // Each base is twice the one before until doubling 32000 would give 64000, which is held at
    // 60000. The nine entries match the nine failures: the records were copied once the count
    // stood at nine, and no tick ran after that.
    const long long bases[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
    const std::vector<Json> failures = OfType(records, "connect_failed");
    for (size_t i = 0; i < failures.size(); ++i)
    {
        EXPECT_LE(failures[i].at("retry_in_ms"), bases[i]) << i;
        // A wait may be up to a fifth shorter than its base: from 800 to 1000 ms for the first,
        // from 48000 to 60000 ms at the limit.
        EXPECT_GE(failures[i].at("retry_in_ms"), bases[i] * 4 / 5) << i;
    }
    EXPECT_EQ(9, OfType(records, "attempt").back().at("attempt"));
    EXPECT_EQ(0u, Count(records, "connected"));
}

TEST(RecordSession, AnUnterminatedLineIsRecordedAfterTheHoldTimeOrAtTheDownEdge)
{
    FakeDevice device;
    device.SetResponder(ConfigResponder(TwoUceSlavesConfig()));
    SessionRun run(device.Port());
    // The data must come after the configuration's answers, as they do in the other tests with
    // this device. The time of this record also serves below as the start of the hold.
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "configuration") == 1; }, 10000));

    // Nothing more arrives: the line is decoded once the hold time is over.
    device.Send(ToBytes("Data in 1:05"));
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "change") == 1; }, 3000));
    const std::vector<Json> held = run.Records();
    EXPECT_EQ((std::vector<std::string>{"UCE Slave 1 in > 00000000 00000101"}), ChangeLinesOf(held));
    // The configuration was recorded before the line was sent, so the difference includes the full
    // hold time plus whatever the sending took.
    const long long sentAt = OfType(held, "configuration").at(0).at("ms");
    EXPECT_GE(OfType(held, "change").at(0).at("ms").get<long long>() - sentAt, 500) << "held for the hold time";

    // The link goes down in the middle of a line: what arrived of it is recorded first.
    device.Send(ToBytes("Data in 4:FF 2:3"));
    // Long enough for the bytes to arrive, yet well below the hold time of 500 ms, so the line is
    // still held when the client is closed.
    run.TickFor(100);
    device.CloseClient();
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "disconnected") == 1; }, 3000));
    const std::vector<Json> records = run.Finish();
    // The cut line names byte 4 before byte 2, but its changes are recorded in the order of the
    // rows: Slave 1 first, then Slave 2. The single digit in 2:3 is taken as the value 03.
    EXPECT_EQ((std::vector<std::string>{"UCE Slave 1 in > 00000000 00000101", "UCE Slave 1 in > 00000011 00000101",
                                        "UCE Slave 2 in > 11111111"}),
              ChangeLinesOf(records));
    // The rest of the line must be decoded before the down edge is written. A change after
    // "disconnected" would seem to belong to a time without a link.
    EXPECT_EQ("change", records.at(records.size() - 2).at("type"));
    EXPECT_EQ("disconnected", records.back().at("type"));
}

TEST(RecordSession, ARefusedConfigurationIsRecordedWithTheMonitorsLineAndTheLinkStays)
{
    const ScratchFolder files;
    // The script still sends a data line after 100 ms. Without an accepted table there is no row
    // to put it in, so it must not lead to a change.
    SimulatorProcess simulator(
        {"--scenario", files.Write("scenario.json", R"({"node_count": 7, "nodes": [{"type": 4, "slaves": [{"id": 1,
           "in_start": 0, "in_length": 1}]}], "pattern": "script", "script": [{"at_ms": 100, "line": "Data in 1:05"}]})")});
    ASSERT_TRUE(simulator.Started());
    SessionRun run(simulator.Port(), true);
    // Waiting for two received texts proves that the link still delivers after the refusal, which
    // gives the two counts of zero at the end their weight.
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "received") >= 2; }, 10000));
    const std::vector<Json> records = run.Finish();
    const Json configuration = OfType(records, "configuration").at(0);
    EXPECT_EQ("Config error: Node count too high", configuration.at("error"));
    EXPECT_TRUE(configuration.at("rows").empty());
    EXPECT_EQ(6u, configuration.at("nodes").size()) << "six node records fetched for a NodeCount of 7";
    EXPECT_EQ(0u, Count(records, "change"));
    EXPECT_EQ(0u, Count(records, "disconnected"));
}

TEST(RecordSession, EveryChangeTellsItsRowAlsoWhenTwoRowsShareALabel)
{
    // Both slaves have identifier 1: two rows labelled UCE Slave 1.
    DeviceConfig config = TwoUceSlavesConfig();
    config.Nodes[0].SlaveId[1] = 1;
    FakeDevice device;
    device.SetResponder(ConfigResponder(config));
    SessionRun run(device.Port());
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "configuration") == 1; }, 10000));
    // Byte 4 belongs to the second slave and byte 1 to the first. One line thus changes both rows,
    // and the records come in row order although the line has them the other way round.
    device.Send(ToBytes("Data in 4:FF 1:05\r\n"));
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "change") == 2; }, 3000));
    const std::vector<Json> changes = OfType(run.Finish(), "change");
    EXPECT_EQ(0, changes[0].at("row"));
    EXPECT_EQ("UCE Slave 1", changes[0].at("label"));
    // The hex form keeps the bytes in their order on the wire, 05 and then 00, while the bits text
    // of the same row would start with the zeros of the second byte.
    EXPECT_EQ("0500", changes[0].at("hex"));
    EXPECT_EQ(1, changes[1].at("row"));
    EXPECT_EQ("UCE Slave 1", changes[1].at("label"));
    EXPECT_EQ("FF", changes[1].at("hex"));
}

TEST(RecordSession, AHeldLineEndedByANewMessageIsRecordedOnItsOwnAsTheMonitorLogsIt)
{
    FakeDevice device;
    device.SetResponder(ConfigResponder(TwoUceSlavesConfig()));
    SessionRun run(device.Port());
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "configuration") == 1; }, 10000));
    // The first message is left unterminated; the next one sets the byte back at once. The
    // monitor logs both values, so the recorder records both.
    device.Send(ToBytes("Data in 1:05"));
    // Less than the hold time, so the first line is still held when the second arrives. It is then
    // the start of the new message that ends it, not the clock.
    run.TickFor(120);
    device.Send(ToBytes("Data in 1:00\r\n"));
    ASSERT_TRUE(run.TickUntil([](const std::vector<Json>& r) { return Count(r, "change") == 2; }, 3000));
    // Longer than the hold time, so a remainder still being held would be decoded by now and would
    // show up as a third change.
    run.TickFor(600);
    EXPECT_EQ((std::vector<std::string>{"UCE Slave 1 in > 00000000 00000101", "UCE Slave 1 in > 00000000 00000000"}),
              ChangeLinesOf(run.Finish()));
}

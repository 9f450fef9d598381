// The simulator's replay of a recording: the recorder's JSON Lines written here by hand
// (independently of the recorder's own code), played to a plain TCP client on 127.0.0.1
// that plays the monitor's side.
#include "SimTestSupport.h"

#include "ReplayRecording.h"
#include "ReplaySource.h"
#include "Scenario.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace
{
using Json = nlohmann::json;
using std::chrono::milliseconds;

// Writes two capital digits per byte, in the order the bytes lie in memory: 05 B5 becomes "05B5".
std::string Hex(const void* data, size_t size)
{
    std::string text;
    // Two digits and the terminating NUL that snprintf writes.
    char digits[3];
    for (size_t i = 0; i < size; ++i)
    {
        std::snprintf(digits, sizeof digits, "%02X", static_cast<const uint8_t*>(data)[i]);
        text += digits;
    }
    return text;
}

/// Bytes as JSON text: each byte the character of its value (written as UTF-8).
std::string ByteText(const std::string& bytes)
{
    std::string utf8;
    for (const char byte : bytes)
    {
        // Where char is signed, 0xB5 would be negative and pass for a value below 0x80.
        const auto value = static_cast<uint8_t>(byte);
        if (value < 0x80)
            utf8 += byte;
        else
        {
            // Two bytes suffice for every value from 0x80 to 0xFF. The shift binds tighter than
            // the or: 0xB5 >> 6 is 2, giving 0xC2, and 0xB5 & 0x3F is 0x35, giving 0xB5 for the
            // second byte.
            utf8 += static_cast<char>(0xC0 | value >> 6);
            utf8 += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return utf8;
}

/// A device of one UCE Slave node: slave 1 in at 0-1, out at 2; slave 2 in at 3 (0-based).
Scenario Device(int slaves = 2)
{
    Scenario scenario;
    ScenarioNode node;
    node.Type = 4;
    // In the order id, in start, in length, out start, out length. Messages count addresses from
    // 1, so this slave's bytes appear there as 1 and 2 for in and 3 for out.
    node.Slaves.push_back({1, 0, 2, 2, 1});
    // Its single in byte is address 4 in the messages. Leaving this slave out gives a
    // configuration that a client can tell apart by its SlaveCount.
    if (slaves > 1)
        node.Slaves.push_back({2, 3, 1, 0, 0});
    scenario.Nodes.push_back(node);
    // The calls return the recording itself and so can be chained on a temporary; File ends the
    // chain and gives back the path as a string of its own. Times are in milliseconds and are
    // written as given, in the order of the calls.
    return scenario;
}

/// A recording written line by line.
class Recording
{
public:
    explicit Recording(int version = 1, bool raw = true)
    {
        // A recording is known by this first record. Version and raw are parameters so that a test
        // can write one that must be refused.
        Add({{"type", "recording"}, {"ms", 0}, {"version", version}, {"raw", raw}, {"device", "127.0.0.1:23"}});
    }
    // Takes the header, node records and trailer from BuildDeviceConfig, which is also what the
    // tests compare the served configuration with. With `repeated` it stands for the configuration
    // written again at the start of a file that begins in the middle of a connection.
    Recording& Configuration(long long ms, const Scenario& device, bool repeated = false)
    {
        const DeviceConfig config = BuildDeviceConfig(device);
        Json nodes = Json::array();
        // The count from the header is capped at MaxNodes, so the loop stays inside the Nodes
        // array.
        for (int n = 0; n < std::min<int>(config.Header.NodeCount, MaxNodes); ++n)
            nodes.push_back(Hex(&config.Nodes[n], sizeof(NodeConfig)));
        Json rows = Json::array();
        // One row per slave, in node order. The rows given to State are matched to these by
        // position, so they must keep the same order.
        for (const ScenarioNode& node : device.Nodes)
            for (const SlaveWindow& slave : node.Slaves)
                rows.push_back({{"label", "UCE Slave " + std::to_string(slave.Id)},
                                {"in_start", slave.InStart},
                                {"in_length", slave.InLength},
                                {"out_start", slave.OutStart},
                                {"out_length", slave.OutLength}});
        Json record = {{"type", "configuration"},
                       {"ms", ms},
                       {"header", Hex(&config.Header, sizeof config.Header)},
                       {"nodes", nodes},
                       {"trailer", Hex(config.Trailer, sizeof config.Trailer)},
                       {"rows", rows}};
        // The key is written only when it applies; an ordinary configuration does not have it.
        if (repeated)
            record["repeated"] = true;
        return Add(record);
    }
    Recording& Received(long long ms, const std::string& bytes)
    {
        return Add({{"type", "received"}, {"ms", ms}, {"text", ByteText(bytes)}});
    }
    // Each row holds the in and out bytes of one slave as hexadecimal digits. `held` is the part
    // of a line that had come in without its end; when it is empty, the key is left out.
    Recording& State(long long ms, const Json& rows, const std::string& held = "")
    {
        Json record = {{"type", "state"}, {"ms", ms}, {"rows", rows}};
        if (!held.empty())
            record["held"] = ByteText(held);
        return Add(record);
    }
    Recording& Event(const std::string& type, long long ms) { return Add({{"type", type}, {"ms", ms}}); }
    // Adds the text unchecked, so a test can also put in damaged lines or records that the other
    // methods do not write.
    Recording& Line(const std::string& line)
    {
        Text += line + "\n";
        return *this;
    }
    std::string File(const std::string& name) const { return WriteTempFile(name, Text); }

private:
    // dump() without an indent puts the record on one line and escapes line ends inside texts,
    // which keeps to one record per line.
    Recording& Add(const Json& record) { return Line(record.dump()); }
    std::string Text;
};

/// What the device sent after its reply to "get config D".
std::string AfterConfiguration(const MonitorClient& client)
{
    const std::string& all = client.AllReceived();
    const size_t reply = all.find("Get config D");
    // A reply not found passes its npos on, so the next line has one case to test.
    const size_t end = reply == std::string::npos ? reply : all.find("\r\n", reply);
    return end == std::string::npos ? "" : all.substr(end + 2);
}

/// Waits until what the device sent after its configuration is at least `expected` long;
/// returns it.
std::string ReadAfterConfiguration(MonitorClient& client, size_t length, int timeoutMs)
{
    const auto end = TestClock::now() + milliseconds(timeoutMs);
    while (AfterConfiguration(client).size() < length && TestClock::now() < end)
        client.WaitForEnding("\x01\x02", 20); // only waits: this ending never comes
    return AfterConfiguration(client);
}

/// A replay of a recording in this process, on a clock the test sets: the stream starts at
/// 0, and the replay is asked for what is due whenever something is, as the simulator asks.
class ReplayInProcess
{
public:
    // The file is read from `path`, but the replay is told the name "rec.jsonl", so the notes read
    // the same wherever the temporary file lies. The callback holds `this`, so the object has to
    // stay where it was built.
    explicit ReplayInProcess(const std::string& path)
        : Source(std::make_unique<std::ifstream>(path, std::ios::binary), "rec.jsonl", ReplaySettings{},
                 [this](const std::string& note) { Notes.push_back(note); })
    {
    }

    /// Opens the recording and starts its first connection's stream.
    bool Start()
    {
        std::string error;
        if (!Source.Open(error))
        {
            ADD_FAILURE() << error;
            return false;
        }
        // The connection is begun before its stream is started, and the stream gets a fixed time
        // instead of the present one, so no test on this class has to wait.
        Source.BeginConnection();
        Source.StartStream(StreamStart);
        return true;
    }

    /// What has been sent by `ms` milliseconds after the stream started, each line as it
    /// goes on the wire.
    std::string SentBy(long long ms)
    {
        const SimClock::time_point until = StreamStart + milliseconds(ms);
        // The bound ends a replay that keeps reporting something due without getting anywhere; the
        // test then fails on the text instead of hanging.
        for (int step = 0; step < 10000; ++step)
        {
            const std::optional<SimClock::time_point> due = Source.NextDue();
            // Nothing due, or not before the asked time: the clock stays where it is, and a later
            // call goes on from there.
            if (!due || *due > until)
                break;
            // A due time that already lies in the past is collected at the present, so the clock
            // never runs backwards.
            Now = std::max(Now, *due);
            std::vector<OutgoingLine> lines;
            Source.Collect(Now, lines);
            // Raw lines carry their own line ends, or lack them on purpose; the others get theirs
            // here, as on the wire.
            for (const OutgoingLine& line : lines)
                Sent += line.Raw ? line.Bytes : line.Bytes + "\r\n";
        }
        return Sent;
    }

    // Declared before Source, whose callback writes into it, so that it is built first and
    // destroyed last.
    std::vector<std::string> Notes;

private:
    ReplaySource Source;
    // An hour past the clock's zero, so a time point left at its default cannot be taken for the
    // start.
    const SimClock::time_point StreamStart = SimClock::time_point{} + std::chrono::hours(1);
    // Copies StreamStart and therefore has to be declared after it.
    SimClock::time_point Now = StreamStart;
    std::string Sent;
};

// A failed fetch is reported but does not stop the test; the configuration returned is then
// whatever had been filled in over the zeros.
DeviceConfig Fetch(MonitorClient& client)
{
    DeviceConfig config{};
    const std::optional<std::string> failure = FetchConfiguration(client, config);
    EXPECT_FALSE(failure) << *failure;
    return config;
}
} // namespace

// Plays texts cut at awkward places: a lone line feed, then a message broken inside "2:30" by the
// bytes 10 and B5. They must arrive unmended, as they came in. The status request sent along the
// way must add nothing to them.
TEST(SimReplay, TheRecordedConfigurationIsServedThenTheTextsByteForByteAtTheirTimes)
{
    // The length 13 is given because the text ends in raw bytes: the 11 characters of "Data in
    // 2:3" and two more.
    const std::string texts[] = {std::string("\n"), "Data in 1:05\r\n", std::string("Data in 2:3\x10\xB5", 13),
                                 "0\r\n"};
    // The configuration at 1000 is the zero of the stream, so the texts fall due 0, 300, 600 and
    // 650 ms after it. The event records among them send nothing.
    const std::string file = Recording()
                                 .Event("attempt", 5)
                                 .Event("connected", 100)
                                 .Configuration(1000, Device())
                                 .Received(1000, texts[0])
                                 .Received(1300, texts[1])
                                 .Event("change", 1300)
                                 .Received(1600, texts[2])
                                 .Received(1650, texts[3])
                                 .File("replay-bytes.jsonl");
    SimulatorProcess simulator({"--replay", file});
    ASSERT_TRUE(simulator.Started());
    MonitorClient client(simulator.Port());
    ASSERT_TRUE(client.Connected());
    const DeviceConfig expected = BuildDeviceConfig(Device());
    const DeviceConfig served = Fetch(client);
    // Compares the whole structure, so a byte that no test names is covered too.
    EXPECT_EQ(0, std::memcmp(&expected, &served, sizeof expected));
    // Taken after the fetch has returned, a little later than the stream's own start, which is why
    // the lower bound below is 600 and not 650.
    const auto start = TestClock::now();

    // The status request is not answered: the recorded answers are among the texts.
    client.SendRaw("status\r");
    const std::string all = texts[0] + texts[1] + texts[2] + texts[3];
    ASSERT_EQ(all, ReadAfterConfiguration(client, all.size(), 3000));
    const long long elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 600) << "the last text goes out 650 ms after the configuration, as recorded";
    EXPECT_LE(elapsed, 1500);
    // One byte more than expected, so this waits out the 500 ms unless something extra arrives.
    ReadAfterConfiguration(client, all.size() + 1, 500);
    EXPECT_EQ(all, AfterConfiguration(client)) << "nothing more";
}

// The text lies 2000 ms after the configuration: at speed 4 it is due after 500 ms, at 0.5 after
// 4000 ms. The lower bounds sit slightly below these, since the clock here starts after the fetch.
TEST(SimReplay, TheSpeedDividesTheRecordedTimes)
{
    const std::string file =
        Recording().Configuration(1000, Device()).Received(3000, "Data in 1:05\r\n").File("replay-speed.jsonl");
    for (const char* speed : {"4", "0.5"})
    {
        SimulatorProcess simulator({"--replay", file, "--speed", speed});
        ASSERT_TRUE(simulator.Started());
        MonitorClient client(simulator.Port());
        Fetch(client);
        const auto start = TestClock::now();
        // 14 is the length of the message with its line end. The 6 s limit leaves room for the
        // slow speed.
        ASSERT_EQ("Data in 1:05\r\n", ReadAfterConfiguration(client, 14, 6000)) << speed;
        const long long elapsed = MillisecondsSince(start);
        if (speed[0] == '4')
        {
            EXPECT_GE(elapsed, 450); // 2 s recorded, a quarter of it
            EXPECT_LE(elapsed, 1200);
        }
        else
        {
            EXPECT_GE(elapsed, 3900); // twice the 2 s
        }
    }
}

// Three clients connect one after the other to the same simulator. SlaveCount tells which recorded
// configuration each was served: 1 for the first connection, 2 for the second and for the one
// after the recording's end.
TEST(SimReplay, WhereTheLinkWentDownTheConnectionEndsAndTheNextPlaysTheNextConnection)
{
    // Each connection counts from its own configuration: the first text is due after 50 ms and the
    // close after 200 ms, and the second connection's text again after 50 ms, not after the 1950
    // ms that lie between the two in the recording.
    const std::string file = Recording()
                                 .Configuration(100, Device(1))
                                 .Received(150, "Data in 1:01\r\n")
                                 .Event("disconnected", 300)
                                 .Event("attempt", 1300)
                                 .Event("connected", 1400)
                                 .Configuration(2000, Device(2))
                                 .Received(2050, "Data in 1:02\r\n")
                                 .File("replay-connections.jsonl");
    SimulatorProcess simulator({"--replay", file});
    ASSERT_TRUE(simulator.Started());
    {
        // The block ends this client before the next one connects.
        MonitorClient first(simulator.Port());
        EXPECT_EQ(1, Fetch(first).Nodes[0].SlaveCount);
        EXPECT_TRUE(first.WaitForClose(3000)) << "closed as recorded";
        EXPECT_EQ("Data in 1:01\r\n", AfterConfiguration(first));
    }
    {
        MonitorClient second(simulator.Port());
        EXPECT_EQ(2, Fetch(second).Nodes[0].SlaveCount);
        EXPECT_EQ("Data in 1:02\r\n", ReadAfterConfiguration(second, 14, 3000));
        EXPECT_FALSE(second.WaitForClose(300)) << "the recording ends with the link up";
    }
    {
        // The recording is over: its last configuration, and no data.
        MonitorClient third(simulator.Port());
        EXPECT_EQ(2, Fetch(third).Nodes[0].SlaveCount);
        // Asks for a single byte and expects the half second to pass without it.
        EXPECT_EQ("", ReadAfterConfiguration(third, 1, 500));
    }
}

// The recorded pass ends in an open line, "Data in 2:3", which shows that the replay closes it
// before it sends anything of its own.
TEST(SimReplay, LoopPlaysTheRecordingAgainOnTheSameConnectionFromTheDataItStartedWith)
{
    const std::string file = Recording()
                                 .Configuration(100, Device())
                                 .Received(200, "Data in 1:05 4:FF\r\n")
                                 .Received(250, "Data in 2:3")
                                 .File("replay-loop.jsonl");
    SimulatorProcess simulator({"--replay", file, "--loop"});
    ASSERT_TRUE(simulator.Started());
    MonitorClient client(simulator.Port());
    Fetch(client);
    // A pass, then the open line ended and the data set back to zero, then the pass again.
    const std::string pass = "Data in 1:05 4:FF\r\nData in 2:3";
    // The leading line end closes the open line. The message then sets all four addresses of the
    // device to zero, including those the pass never touched.
    const std::string reset = "\r\nDatabase changed: 1:00 2:00 3:00 4:00\r\n";
    const std::string twice = pass + reset + pass + reset + pass;
    // The loop goes on for as long as the client listens, so only the first part is compared; it
    // holds two resets and the beginning of a third pass.
    EXPECT_EQ(twice, ReadAfterConfiguration(client, twice.size(), 3000).substr(0, twice.size()));
}

// A client joining here has not seen the earlier messages, so the replay has to bring it up to
// date. The non-zero bytes 05 and 30 are sent as addresses 1 and 2, the zero ones are left out,
// and the held "Data in 4:F" is completed by the recorded "F" to 4:FF.
TEST(SimReplay, AFileStartingInTheMiddleOfAConnectionSetsTheDataAndTheHeldLineFirst)
{
    const std::string file =
        Recording()
            .Configuration(5000, Device(), true)
            .State(5000, Json::parse(R"([{"in":"0530","out":"00"},{"in":"00","out":""}])"), "Data in 4:F")
            .Received(5100, "F\r\n")
            .File("replay-middle.jsonl");
    SimulatorProcess simulator({"--replay", file});
    ASSERT_TRUE(simulator.Started());
    MonitorClient client(simulator.Port());
    Fetch(client);
    const std::string expected = "Database changed: 1:05 2:30\r\nData in 4:FF\r\n";
    EXPECT_EQ(expected, ReadAfterConfiguration(client, expected.size(), 3000));
}

// Three lines are damaged: one is not JSON, one has a character above U+00FF in its text, and the
// last is cut off. The message between them must still be played, and the connection must survive.
TEST(SimReplay, DamagedLinesAreSkippedAndTheRestPlays)
{
    const std::string file = Recording()
                                 .Configuration(100, Device())
                                 .Line("{ not json")
                                 .Line(R"({"type":"received","ms":150,"text":"\u0100"})")
                                 .Received(200, "Data in 1:05\r\n")
                                 .Line(R"({"type":"received","ms":300,"text":"cut off)")
                                 .File("replay-damaged.jsonl");
    // The last line has no line end: a recording that was not stopped cleanly.
    const std::string text = ReadWholeFile(file);
    // Every line written by Recording ends in a line feed, so dropping the last character takes
    // away exactly that.
    const std::string cut = WriteTempFile("replay-damaged-cut.jsonl", text.substr(0, text.size() - 1));
    SimulatorProcess simulator({"--replay", cut});
    ASSERT_TRUE(simulator.Started());
    MonitorClient client(simulator.Port());
    Fetch(client);
    // The message has 14 bytes; asking for 15 waits the whole second and so shows that no damaged
    // line sent anything.
    EXPECT_EQ("Data in 1:05\r\n", ReadAfterConfiguration(client, 15, 1000));
}

// Covers files that are refused for their content and options that do not go together. The file
// x.jsonl of the option rows is never written: their message must be about the options, not about
// a file that cannot be opened.
TEST(SimReplay, RecordingsThatCannotBeReplayedStopItWithAMessage)
{
    const struct
    {
        std::string What;
        std::vector<std::string> Arguments;
        std::string Says;
    } cases[] = {
        {"no such file", {"--replay", "/nonexistent/rec.jsonl"}, "cannot open the recording /nonexistent/rec.jsonl"},
        {"no recording",
         {"--replay", WriteTempFile("notes.jsonl", "hello\n")},
         "is not a recording of quorvane-record: its first line is no \"recording\" record"},
        {"a newer schema",
         {"--replay", Recording(2).Configuration(1, Device()).File("v2.jsonl")},
         "is a recording of schema version 2, newer than this simulator reads (1)"},
        {"made without --raw",
         {"--replay", Recording(1, false).Configuration(1, Device()).File("noraw.jsonl")},
         "was recorded without --raw: it holds no received texts to replay"},
        {"no configuration",
         {"--replay", Recording().Event("attempt", 1).File("noconfig.jsonl")},
         "holds no configuration"},
        {"with a scenario",
         {"--replay", "x.jsonl", "--scenario", "y.json"},
         "--replay and --scenario cannot be given together"},
        {"with the full table", {"--replay", "x.jsonl", "--full-table"}, "--replay and --full-table cannot"},
        {"with flood", {"--replay", "x.jsonl", "--flood"}, "--replay and --flood cannot"},
        {"speed alone", {"--speed", "2"}, "--speed needs --replay"},
        {"loop alone", {"--loop"}, "--loop needs --replay"},
        {"speed of zero", {"--replay", "x.jsonl", "--speed", "0"}, "bad value '0' for --speed"},
        {"speed too high", {"--replay", "x.jsonl", "--speed", "5000"}, "bad value '5000' for --speed"},
    };
    for (const auto& c : cases)
    {
        const ProgramRun run = RunSimulatorToEnd(c.Arguments);
        EXPECT_EQ(2, run.ExitCode) << c.What;
        EXPECT_NE(std::string::npos, run.Errors.find(c.Says)) << c.What << ": " << run.Errors;
        // The message has to be a single line, here as for the other faults of the command line.
        EXPECT_EQ(1, std::count(run.Errors.begin(), run.Errors.end(), '\n')) << c.What << ": " << run.Errors;
    }
}

// Feeds single lines to the reader without a file or a connection. A record of an unknown type is
// accepted even without "ms", while the known types are held to their fields. The messages count
// node records and rows from 1.
TEST(SimReplayReader, RecordsOutOfTheirFormAreRefusedWithTheReason)
{
    const struct
    {
        const char* Line;
        const char* Says; ///< empty: accepted
    } cases[] = {
        {R"({"type":"received","ms":5,"text":"abc"})", ""},
        {R"({"type":"change","ms":5})", ""},
        {R"({"type":"something new"})", ""},
        {R"([1,2])", "not a JSON object"},
        {R"({"ms":5})", "no \"type\""},
        {R"({"type":"received","text":"abc"})", "\"ms\" is missing"},
        {R"({"type":"received","ms":-1,"text":"abc"})", "\"ms\" is out of range"},
        {R"({"type":"received","ms":5,"text":"\u0100"})", "characters up to U+00FF"},
        {R"({"type":"received","ms":5,"text":7})", "\"text\""},
        {R"({"type":"recording","ms":0})", "\"version\""},
        {R"({"type":"configuration","ms":0,"header":"00","nodes":[],"trailer":"","rows":[]})",
         "\"header\" is not the hexadecimal digits of 13 bytes"},
        {R"({"type":"configuration","ms":0,"header":"00000000000000000000000000","nodes":["00"],"trailer":"","rows":[]})",
         "node record 1 is not the hexadecimal digits of 383 bytes"},
        {R"({"type":"state","ms":0,"rows":[{"in":"0G","out":""}]})", "row 1: \"in\""},
        {R"({"type":"state","ms":0,"rows":[{"in":"00","out":""}],"held":7})", "\"held\""},
    };
    for (const auto& c : cases)
    {
        // New for each line, so no field or message is left over from the one before.
        ReplayRecord record;
        std::string error;
        const bool accepted = ParseReplayRecord(c.Line, record, error);
        // An empty text in the table means that the line must be accepted.
        EXPECT_EQ(c.Says[0] == 0, accepted) << c.Line << ": " << error;
        if (!accepted)
        {
            EXPECT_NE(std::string::npos, error.find(c.Says)) << c.Line << ": " << error;
        }
    }
}

// Checks the messages that set a client's data to a recorded state: first two small rows that
// overlap, then enough data to need many lines.
TEST(SimReplayReader, TheDataAsTheyStoodBecomeDataMessagesEachAddressOnce)
{
    // Row 0 in at 0-1, row 1 in at 1-2 (overlapping at address 2), row 1 out at 300.
    const std::vector<ReplayRow> rows = {{{0, 0, 2, 0, 0}}, {{0, 1, 2, 300, 1}}};
    // One pair of in and out bytes per row, in the order of the rows. Both rows give 0x30 for the
    // address they share.
    const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> bytes = {{{0x05, 0x30}, {}},
                                                                                      {{0x30, 0x00}, {0xFF}}};
    // With false the zero at address 3 is left out; with true it is sent as 3:00. Address 2
    // appears once although two rows hold it, and the out byte at 300 becomes 301.
    EXPECT_EQ((std::vector<std::string>{"Database changed: 1:05 2:30 301:FF"}), StateMessages(rows, bytes, false));
    EXPECT_EQ((std::vector<std::string>{"Database changed: 1:05 2:30 3:00 301:FF"}), StateMessages(rows, bytes, true));

    // A table's worth is spread over lines the monitor reads whole.
    std::vector<ReplayRow> many;
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> values;
    // Each row has 2 in and 2 out bytes, so 300 rows make 1200 items. The in bytes fill 0 to 599
    // and the out bytes 1000 to 1599; nothing overlaps and no value is zero, so none may drop out.
    for (uint16_t k = 0; k < 300; ++k)
    {
        many.push_back({{0, static_cast<uint16_t>(2 * k), 2, static_cast<uint16_t>(1000 + 2 * k), 2}});
        values.push_back({{0xAB, 0xCD}, {0x12, 0x34}});
    }
    size_t items = 0;
    for (const std::string& line : StateMessages(many, values, false))
    {
        EXPECT_LE(line.size(), 240u);
        // Every line has to be a complete message with its own beginning, not the continuation of
        // the one before.
        EXPECT_EQ(0u, line.rfind("Database changed: ", 0));
        // Counting the updates over all lines shows that none is lost or sent twice where one line
        // ends and the next begins.
        items += DataUpdates(line).size();
    }
    EXPECT_EQ(1200u, items);
}

// The second file's recording record, configuration and state must pass unseen. Its held "Data in
// 4:F" is already on the wire from the text at 150, and sending it again would spoil the line that
// "F" completes.
TEST(SimReplay, FilesJoinedTogetherPlayAsTheOneConnectionTheyRecorded)
{
    // The second file starts with what every file starts with; the texts before it have
    // already sent the line it says was held.
    const std::string file =
        Recording()
            .Configuration(100, Device())
            .Received(150, "Data in 1:05\r\nData in 4:F")
            .Event("rotated", 160)
            .Line(R"({"type":"recording","ms":160,"version":1,"raw":true,"file":2})")
            .Configuration(160, Device(), true)
            .State(160, Json::parse(R"([{"in":"0500","out":"00"},{"in":"00","out":""}])"), "Data in 4:F")
            .Received(200, "F\r\n")
            .File("replay-joined.jsonl");
    SimulatorProcess simulator({"--replay", file});
    ASSERT_TRUE(simulator.Started());
    MonitorClient client(simulator.Port());
    Fetch(client);
    const std::string expected = "Data in 1:05\r\nData in 4:FF\r\n";
    // One byte more than expected, so the full second passes and a state sent again would show up.
    ReadAfterConfiguration(client, expected.size() + 1, 1000);
    EXPECT_EQ(expected, AfterConfiguration(client));
}

// Times must count from the first configuration at 100, whichever file a text stands in: 1609
// gives 1509 and 1700 gives 1600.
TEST(SimReplay, FilesJoinedTogetherKeepTheRecordedTimesAlsoAfterFilesWithoutATextOfTheirOwn)
{
    // Three files of one connection, the first two ended before any text came.
    const Json zeros = Json::parse(R"([{"in":"0000","out":"00"},{"in":"00","out":""}])");
    // The state records hold only zeros and no held line, just as the device stood before its
    // first message, so they give the client nothing to be told.
    const std::string file = Recording()
                                 .Configuration(100, Device())
                                 .Event("rotated", 100)
                                 .Line(R"({"type":"recording","ms":100,"version":1,"raw":true,"file":2})")
                                 .Configuration(100, Device(), true)
                                 .State(100, zeros)
                                 .Event("rotated", 105)
                                 .Line(R"({"type":"recording","ms":105,"version":1,"raw":true,"file":3})")
                                 .Configuration(105, Device(), true)
                                 .State(105, zeros)
                                 .Received(1609, "Data in 1:05\r\n")
                                 .Received(1700, "Data in 1:07\r\n")
                                 .File("replay-joined-times.jsonl");
    ReplayInProcess replay(file);
    ASSERT_TRUE(replay.Start());
    // One millisecond before the text is due. Counting from the third file's configuration at 105
    // would send it at 1504 and fail here.
    EXPECT_EQ("", replay.SentBy(1508));
    EXPECT_EQ("Data in 1:05\r\n", replay.SentBy(1509)) << "1,509 ms after the configuration, as recorded";
    // The second text also has to keep its own time and not follow the first at once.
    EXPECT_EQ("Data in 1:05\r\n", replay.SentBy(1599));
    EXPECT_EQ("Data in 1:05\r\nData in 1:07\r\n", replay.SentBy(1600));
}

// The state goes out at 0 and is followed by a pause of 250 ms, which moves all later texts by the
// same amount: 5100 becomes 100 + 250 = 350, and 5300 becomes 300 + 250 = 550.
TEST(SimReplay, AReplayStartingInAFileFromTheMiddlePausesAfterTheDataAsTheyStoodThenKeepsTheRecordedTimes)
{
    const std::string file =
        Recording()
            .Configuration(5000, Device(), true)
            .State(5000, Json::parse(R"([{"in":"0530","out":"00"},{"in":"00","out":""}])"), "Data in 4:F")
            .Received(5100, "F\r\n")
            .Received(5300, "Data in 1:07\r\n")
            .File("replay-middle-times.jsonl");
    ReplayInProcess replay(file);
    ASSERT_TRUE(replay.Start());
    const std::string start = "Database changed: 1:05 2:30\r\nData in 4:F";
    EXPECT_EQ(start, replay.SentBy(0));
    // The held part of the line goes out together with the state and stays open through the pause.
    EXPECT_EQ(start, replay.SentBy(349));
    EXPECT_EQ(start + "F\r\n", replay.SentBy(350)) << "100 ms after the state, behind the quarter-second pause";
    EXPECT_EQ(start + "F\r\nData in 1:07\r\n", replay.SentBy(550));
}

// The replay starts in a file from the middle, so the first state is sent and pauses the stream
// once. The second file's state, with 07 at address 1, repeats what the text at 5100 has already
// told the client.
TEST(SimReplay, AReplayFromAMiddleFileFollowedByTheNextSendsTheDataAsTheyStoodOnceAndKeepsTheRecordedTimes)
{
    const std::string file = Recording()
                                 .Configuration(5000, Device(), true)
                                 .State(5000, Json::parse(R"([{"in":"0530","out":"00"},{"in":"00","out":""}])"))
                                 .Received(5100, "Data in 1:07\r\n")
                                 .Event("rotated", 5200)
                                 .Line(R"({"type":"recording","ms":5200,"version":1,"raw":true,"file":3})")
                                 .Configuration(5200, Device(), true)
                                 .State(5200, Json::parse(R"([{"in":"0730","out":"00"},{"in":"00","out":""}])"))
                                 .Received(5300, "Data in 1:09\r\n")
                                 .File("replay-middle-then-next.jsonl");
    ReplayInProcess replay(file);
    ASSERT_TRUE(replay.Start());
    const std::string start = "Database changed: 1:05 2:30\r\n";
    EXPECT_EQ(start, replay.SentBy(349));
    EXPECT_EQ(start + "Data in 1:07\r\n", replay.SentBy(350));
    // The text at 5300 is due at 300 + 250 = 550. A second pause would move it to 800, and a state
    // sent again would show up before it.
    EXPECT_EQ(start + "Data in 1:07\r\n", replay.SentBy(549));
    EXPECT_EQ(start + "Data in 1:07\r\nData in 1:09\r\n", replay.SentBy(550))
        << "the next file's start is no start of the replay: no data again, no second pause";
}

// An empty text sends nothing, so it must not count as data already played; if it did, the state
// after it would be taken for one the client knows and be left out. The times are those of a start
// without the empty text: the state at once, the next text at 100 + 250 = 350.
TEST(SimReplay, AnEmptyReceivedTextBeforeTheStateDoesNotKeepTheDataAsTheyStoodFromBeingSent)
{
    const std::string file =
        Recording()
            .Configuration(5000, Device(), true)
            .Received(5000, "")
            .State(5000, Json::parse(R"([{"in":"0530","out":"00"},{"in":"00","out":""}])"), "Data in 4:F")
            .Received(5100, "F\r\n")
            .File("replay-middle-empty-text.jsonl");
    ReplayInProcess replay(file);
    ASSERT_TRUE(replay.Start());
    const std::string start = "Database changed: 1:05 2:30\r\nData in 4:F";
    EXPECT_EQ(start, replay.SentBy(349));
    EXPECT_EQ(start + "F\r\n", replay.SentBy(350));
}

TEST(SimReplay, EverySkippedLineIsNotedWithItsNumberAndWhyAndTheRestPlays)
{
    // A received record padded with blanks to a whole line of exactly `length` bytes.
    auto lineOfLength = [](long long ms, const std::string& text, size_t length)
    {
        const std::string record = R"({"type":"received","ms":)" + std::to_string(ms) + R"(,"text":")" + text + R"("})";
        // Takes off the closing brace, adds blanks and puts the brace back, which leaves valid
        // JSON of exactly `length` bytes. The record must not be longer than that, or the count of
        // blanks would wrap round.
        return record.substr(0, record.size() - 1) + std::string(length - record.size(), ' ') + "}";
    };
    const std::string file = Recording()
                                 .Configuration(100, Device())
                                 .Line("{ not json")
                                 .Line(R"({"type":"received","ms":150,"text":"\u0100"})")
                                 .Line(lineOfLength(200, R"(Data in 1:01\r\n)", MaxRecordingLineLength + 1))
                                 .Line(lineOfLength(300, R"(Data in 1:05\r\n)", MaxRecordingLineLength))
                                 .Received(400, "Data in 1:07\r\n")
                                 .Line(R"({"type":"received","ms":500,"text":"cut off)")
                                 .File("replay-skipped.jsonl");
    // The last line has no line end: a recording that was not stopped cleanly.
    const std::string text = ReadWholeFile(file);
    ReplayInProcess replay(WriteTempFile("replay-skipped-cut.jsonl", text.substr(0, text.size() - 1)));
    ASSERT_TRUE(replay.Start());
    // The two texts that are left fall due at 200 and 300 ms, so by 1000 the replay has run to its
    // end. The skipped 1:01 must be missing.
    EXPECT_EQ("Data in 1:05\r\nData in 1:07\r\n", replay.SentBy(1000));
    // The whole list is compared, so a note too many, one missing or one out of order fails. The
    // last note reports the end of the recording and carries no line number.
    EXPECT_EQ((std::vector<std::string>{
                  "rec.jsonl:3: not a JSON object; line skipped",
                  "rec.jsonl:4: \"text\" is not a text of byte values (characters up to U+00FF); line skipped",
                  "rec.jsonl:5: longer than 1048576 bytes; line skipped",
                  "rec.jsonl:8: cut off (the recording was not stopped cleanly); line skipped",
                  "rec.jsonl: the end of the recording is reached",
              }),
              replay.Notes);
}

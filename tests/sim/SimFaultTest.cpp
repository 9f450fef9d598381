// The fault modes: each flag makes the device misbehave in the one way it names.
#include "SimTestSupport.h"

#include "link/ConfigCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace
{
// Starts the simulator with one kind of misbehaviour switched on and checks both that it happens
// and that the rest of the conversation stays intact. What arrives is checked through
// MonitorClient; how it was cut into writes can be seen only in the device's own wire log, which
// LoggedWrites turns back into bytes and times. A test reads that log after the block holding its
// SimulatorProcess has ended, because the log is complete only then. The parameterized suites run
// one test body over a table of flags.
constexpr int ReplyTimeoutMs = 5000;
// Has to span many ticks of the rates used with it: at 20 ms it covers about 20, so data that
// should not come would be seen.
constexpr int QuietMs = 400;

TEST(SimFault, SilentDeviceAnswersNothingButKeepsTheConnection)
{
    SimulatorProcess sim({"--silent", "--rate-ms", "10"});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    for (const char* command : {"get config S", "get config 0", "get config D"})
        client.SendCommand(command);
    client.SendRaw("status\r");
    client.SendRaw("nonsense\r\n");
    EXPECT_FALSE(client.ReadLine(QuietMs));
    EXPECT_FALSE(client.WaitForClose(100)) << "a silent device stays connected";
    // Stricter than the ReadLine above, which would not notice bytes that never became a full
    // line.
    EXPECT_TRUE(client.AllReceived().empty());
}

TEST(SimFault, ReplyDelayHoldsEveryAnswerBack)
{
    SimulatorProcess sim({"--reply-delay", "400"});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    for (const char* prefix : {"Get config S OK", "Status"})
    {
        // The clock starts before the request goes out, so a delay that is kept cannot look too
        // short.
        const auto sent = TestClock::now();
        // Converted to a string because comparing the two pointers would not compare the text.
        if (std::string(prefix) == "Status")
            client.SendRaw("status\r");
        else
            client.SendCommand("get config S");
        const std::optional<DeviceLine> reply = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(reply) << prefix;
        EXPECT_EQ(reply->Text.rfind(prefix, 0), 0u) << reply->Text;
        EXPECT_GE(MillisecondsSince(sent), 400) << prefix << " came before the delay";
        // Reads until the device has been quiet for QuietMs, so that no line left from this answer
        // is taken for the next one.
        while (client.ReadLine(QuietMs)) // the rest of the status answer
        {
        }
    }
}

// A flag, the step letter given to it as its argument, and how the answer to that step must begin.
struct StepFault
{
    const char* Flag;
    char Step;
    const char* ExpectedBeginning;
};

void PrintTo(const StepFault& fault, std::ostream* out)
{
    *out << fault.Flag << ' ' << fault.Step;
}

class SimStepFault : public ::testing::TestWithParam<StepFault>
{
};

// The fetch goes step by step as the monitor does; the faulted step gets the fault line,
// every step before it its proper reply, and a faulted "get config D" starts no data.
TEST_P(SimStepFault, AnswersTheNamedStepWithTheFaultLine)
{
    const StepFault& fault = GetParam();
    SimulatorProcess sim({fault.Flag, std::string(1, fault.Step), "--rate-ms", "20"});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    // The order of a real fetch. The loop returns at the faulted step, so the steps after it are
    // not sent.
    for (char step : {'S', '0', '1', '2', '3', 'E', 'D'})
    {
        const ConfigStep command = ConfigStepFor(step);
        const std::optional<DeviceLine> reply = Exchange(client, command.Command, ReplyTimeoutMs);
        ASSERT_TRUE(reply) << command.Command;
        if (step != fault.Step)
        {
            // Only the prefix is compared, since what the records hold is not the subject here.
            EXPECT_EQ(reply->Text.rfind(command.Prefix, 0), 0u) << command.Command << ": " << reply->Text;
            continue;
        }
        EXPECT_EQ(reply->Text.rfind(fault.ExpectedBeginning, 0), 0u) << reply->Text;
        if (step == 'D')
        {
            EXPECT_FALSE(client.ReadLine(QuietMs)) << "data after a failed get config D";
        }
        return;
    }
    // Reached only when a table entry names a step that is missing from the list above; without it
    // such an entry would pass untested.
    FAIL() << "step " << fault.Step << " was never sent";
}

// The third character of the flag tells the two apart, 'e' in --error-at and 'u' in --unknown-at,
// which gives names such as ErrorAtS and UnknownAt3. A new flag would need its own word there, or
// its names would clash with these.
INSTANTIATE_TEST_SUITE_P(
    Steps, SimStepFault,
    ::testing::Values(StepFault{"--error-at", 'S', "Error: "}, StepFault{"--error-at", '0', "Error: "},
                      StepFault{"--error-at", '2', "Error: "}, StepFault{"--error-at", 'E', "Error: "},
                      StepFault{"--error-at", 'D', "Error: "}, StepFault{"--unknown-at", 'S', "Unknown command"},
                      StepFault{"--unknown-at", '3', "Unknown command"},
                      StepFault{"--unknown-at", 'D', "Unknown command"}),
    [](const ::testing::TestParamInfo<StepFault>& info)
    { return std::string(info.param.Flag[2] == 'e' ? "Error" : "Unknown") + "At" + info.param.Step; });

TEST(SimFault, CloseAfterEndsEachConnectionAndTheDeviceListensAgain)
{
    SimulatorProcess sim({"--close-after", "0.3"});
    ASSERT_TRUE(sim.Started());
    // The second round shows that the device listens again after it has closed a connection, and
    // that the time limit starts afresh.
    for (int connection = 1; connection <= 2; ++connection)
    {
        // Taken before connecting, so it is no later than the moment the device begins to count
        // its 0.3 seconds.
        const auto connected = TestClock::now();
        MonitorClient client(sim.Port());
        ASSERT_TRUE(client.Connected()) << "connection " << connection;
        ASSERT_TRUE(Exchange(client, "get config S", ReplyTimeoutMs)) << "connection " << connection;
        EXPECT_TRUE(client.WaitForClose(ReplyTimeoutMs)) << "connection " << connection << " was not closed";
        EXPECT_GE(MillisecondsSince(connected), 300) << "connection " << connection << " closed too early";
    }
}

TEST(SimFault, SplitSendsEveryLineInTwoWritesThatStillMakeTheLine)
{
    const std::string logPath = WriteTempFile("split.log", "");
    {
        // Lives in this block so that the process has ended before the log is read.
        SimulatorProcess sim({"--split", "--rate-ms", "20", "--log", logPath});
        ASSERT_TRUE(sim.Started());
        MonitorClient client(sim.Port());
        DeviceConfig config{};
        const std::optional<std::string> failure = FetchConfiguration(client, config);
        ASSERT_FALSE(failure) << *failure;
        EXPECT_EQ(config.Header.NodeCount, 3);
        for (int i = 0; i < 3; ++i)
        {
            const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
            ASSERT_TRUE(line);
            EXPECT_TRUE(IsDataMessage(line->Text)) << line->Text;
        }
    }

    // In the wire log every write is one "send" entry: no entry holds a whole line, and each
    // line is the join of two consecutive entries.
    std::istringstream log(ReadWholeFile(logPath));
    std::vector<std::string> writes;
    // Picks out what the device wrote; "recv" and "----" entries do not match and are passed over.
    const std::regex sendEntry(R"(^\d\d:\d\d:\d\d\.\d{3} send (.*)$)");
    for (std::string entry; std::getline(log, entry);)
    {
        std::smatch match;
        if (std::regex_match(entry, match, sendEntry))
            writes.push_back(match[1]);
    }
    ASSERT_GE(writes.size(), 2 * 8u);
    for (size_t i = 0; i < writes.size(); ++i)
    {
        // The log writes CR and LF as <0D><0A>, eight characters, so this looks for a line end at
        // the end of the write.
        const bool endsLine = writes[i].size() >= 8 && writes[i].compare(writes[i].size() - 8, 8, "<0D><0A>") == 0;
        // With two writes to a line, those with an even index are first halves and those with an
        // odd index close the line. A line sent whole or in three pieces would shift all that
        // follow.
        EXPECT_EQ(endsLine, i % 2 == 1) << "write " << i << ": " << writes[i];
    }
    // The line has 17 bytes with its line end, and the two halves must join without a gap or a
    // repeated byte.
    EXPECT_EQ(writes[0] + writes[1], "Get config S OK<0D><0A>");
}

/// One write of the device as its wire log records it.
struct LoggedWrite
{
    long long Millisecond; ///< time of day
    std::string Bytes;
};

/// The "send" entries of a wire log in order, their readable form turned back into bytes.
std::vector<LoggedWrite> LoggedWrites(const std::string& logPath)
{
    // The way back from the log's readable form, so that tests can compare lengths and contents
    // with what the monitor received.
    std::vector<LoggedWrite> writes;
    std::istringstream log(ReadWholeFile(logPath));
    const std::regex sendEntry(R"(^(\d\d):(\d\d):(\d\d)\.(\d{3}) send (.*)$)");
    for (std::string entry; std::getline(log, entry);)
    {
        std::smatch match;
        if (!std::regex_match(entry, match, sendEntry))
            continue;
        LoggedWrite write;
        // Hours, minutes and seconds are folded into milliseconds: 01:02:03.004 becomes 3723004.
        // The date is not part of it, so the value falls back at midnight.
        write.Millisecond = ((std::stoll(match[1]) * 60 + std::stoll(match[2])) * 60 + std::stoll(match[3])) * 1000 +
                            std::stoll(match[4]);
        const std::string readable = match[5];
        for (size_t i = 0; i < readable.size(); ++i)
        {
            // A '<' that was really sent is itself logged as <3C>, so a bare '<' always opens an
            // escape and needs no lookahead.
            if (readable[i] != '<')
            {
                write.Bytes.push_back(readable[i]);
                continue;
            }
            write.Bytes.push_back(static_cast<char>(std::stoi(readable.substr(i + 1, 2), nullptr, 16)));
            // An escape is four characters long. This skips three and the loop's own step the
            // fourth: from the '<' of <0D> at index 5 it goes on at index 9.
            i += 3;
        }
        writes.push_back(write);
    }
    return writes;
}

/// A small device whose header holds NodeCount 10 (0x0A, sent behind a DLE, so that a cut
/// can fall between the two) and whose script sends one data line as "get config D" is answered.
const char* const CutScenario = R"({ "node_count": 10, "nodes": [ { "type": 2, "slaves": [
    { "id": 1, "in_start": 0, "in_length": 2, "out_start": 5, "out_length": 1 } ] } ],
    "pattern": "script", "script": [ { "at_ms": 0, "line": "Data in 1:05 2:30" } ] })";

/// What the monitor received in one conversation: the header's reply, the status answer
/// (two lines), the reply to "get config D" and the data line after it.
struct Conversation
{
    std::string Received;
    // How many reads brought the bytes in, which shows whether pieces arrived apart.
    size_t Reads = 0;
};
// The status answer counts as two lines, because the scenario's three bytes fit into one "Database
// changed:" line.
constexpr size_t ConversationLines = 5;

// Holds the same conversation with whatever shaping flags it is given, so that two runs can be
// compared byte by byte. Each answer is awaited before the next request, which keeps the order of
// the lines fixed. If the simulator does not start, the result is empty and the caller's check for
// received bytes fails.
Conversation Converse(const std::vector<std::string>& shaping, const std::string& logPath)
{
    std::vector<std::string> arguments = {"--scenario", WriteTempFile("cut.json", CutScenario), "--log", logPath};
    arguments.insert(arguments.end(), shaping.begin(), shaping.end());
    SimulatorProcess sim(arguments);
    if (!sim.Started())
        return {};
    MonitorClient client(sim.Port());
    EXPECT_TRUE(Exchange(client, "get config 0", ReplyTimeoutMs));
    client.SendRaw("status\r");
    EXPECT_TRUE(client.ReadLineStartingWith("Status", ReplyTimeoutMs));
    EXPECT_TRUE(client.ReadLineStartingWith("Database changed: ", ReplyTimeoutMs));
    EXPECT_TRUE(Exchange(client, "get config D", ReplyTimeoutMs));
    EXPECT_TRUE(client.ReadLineStartingWith("Data in ", ReplyTimeoutMs));
    // Waits for the line end as well, so that the copy taken below does not miss the last bytes of
    // a line sent in pieces.
    EXPECT_TRUE(client.WaitForEnding("\r\n", ReplyTimeoutMs));
    // The result is built before the client and then the simulator are destroyed, so it holds the
    // complete conversation.
    return {client.AllReceived(), client.Reads()};
} // the simulator ends here: its log is complete

// One way of cutting lines, with the flags that ask for it and the piece size and gap the log must
// then show. The numbers repeat what the flags say and have to be changed with them.
struct CutCase
{
    const char* Name;
    std::vector<std::string> Flags;
    size_t PieceBytes; ///< 0: each line in two halves
    int GapMs;
};

void PrintTo(const CutCase& cut, std::ostream* out)
{
    *out << cut.Name;
}

class SimCutLines : public ::testing::TestWithParam<CutCase>
{
};

// The cut conversation is byte for byte the uncut one, and the wire log shows how it went
// out: each line of the uncut run was one write; cut, it is its pieces, in order, one write
// each, every piece after the first no sooner than the gap after the one before it.
TEST_P(SimCutLines, EveryLineGoesOutInItsPiecesAndTheBytesStayTheSame)
{
    const CutCase& cut = GetParam();
    const std::string wholeLog = WriteTempFile(std::string(cut.Name) + "-whole.log", "");
    const std::string cutLog = WriteTempFile(std::string(cut.Name) + "-cut.log", "");
    const Conversation whole = Converse({}, wholeLog);
    const Conversation pieces = Converse(cut.Flags, cutLog);
    ASSERT_FALSE(whole.Received.empty());
    EXPECT_EQ(pieces.Received, whole.Received);

    const std::vector<LoggedWrite> lines = LoggedWrites(wholeLog);
    const std::vector<LoggedWrite> writes = LoggedWrites(cutLog);
    std::string linesJoined;
    std::string writesJoined;
    for (const LoggedWrite& line : lines)
        linesJoined += line.Bytes;
    for (const LoggedWrite& write : writes)
        writesJoined += write.Bytes;
    // Also proves the decoding in LoggedWrites: if it turned an escape back wrongly, the joined
    // log would differ from the bytes received.
    EXPECT_EQ(linesJoined, whole.Received);
    EXPECT_EQ(writesJoined, pieces.Received);
    // The loop below takes the writes of the uncut run as the lines, which holds only if none of
    // them was split or joined.
    ASSERT_EQ(lines.size(), ConversationLines) << "uncut, each line is one write";

    // Runs on through the writes of the cut run across all lines, while piece starts again at 0
    // for each line.
    size_t next = 0;
    for (const LoggedWrite& line : lines)
    {
        const size_t length = line.Bytes.size();
        std::vector<size_t> sizes;
        // An odd byte goes to the second half: 17 bytes become 8 and 9.
        if (cut.PieceBytes == 0)
            sizes = {length / 2, length - length / 2};
        // The last piece takes what is left: 17 bytes in pieces of 7 give 7, 7 and 3. The test for
        // PieceBytes > 0 keeps the loop from running for ever when the step would be 0.
        for (size_t offset = 0; cut.PieceBytes > 0 && offset < length; offset += cut.PieceBytes)
            sizes.push_back(std::min(cut.PieceBytes, length - offset));
        for (size_t piece = 0; piece < sizes.size(); ++piece, ++next)
        {
            // Stops before an index past the end if the device made fewer writes than expected.
            ASSERT_LT(next, writes.size()) << "too few writes";
            EXPECT_EQ(writes[next].Bytes.size(), sizes[piece]) << "write " << next << " of line " << line.Bytes;
            // The gap applies between the pieces of one line. The first piece follows the line
            // before it, or a request, and has no fixed distance.
            if (piece == 0)
                continue;
            long long gap = writes[next].Millisecond - writes[next - 1].Millisecond;
            // The logged times are times of day: from 23:59:59.990 to 00:00:00.080 the difference
            // is negative, and adding a day's milliseconds gives 90.
            if (gap < 0)
                gap += 24 * 3600 * 1000; // midnight passed
            // One millisecond of tolerance: for a gap of 90, a logged difference of 89 still
            // passes.
            EXPECT_GE(gap, cut.GapMs - 1) << "write " << next << " of line " << line.Bytes;
        }
    }
    // The loop stops with the last expected piece, so surplus writes at the end would go unnoticed
    // without this.
    EXPECT_EQ(next, writes.size()) << "more writes than pieces";

    // Where the pieces are apart, the monitor's side sees them arrive in separate reads.
    if (cut.GapMs > 0)
    {
        // Without a gap several pieces may arrive in one read, so the count says something only
        // when there is one.
        EXPECT_GT(pieces.Reads, ConversationLines);
    }
}

// ThirtyBytesDefaultGap passes no --split-gap and expects at least about 40 ms, so it also ties
// down the default. OneByteNoGap asks for a gap of 0 and checks the sizes alone.
INSTANTIATE_TEST_SUITE_P(Cuts, SimCutLines,
                         ::testing::Values(CutCase{"OneByteNoGap", {"--split-bytes", "1", "--split-gap", "0"}, 1, 0},
                                           CutCase{
                                               "SevenBytes90ms", {"--split-bytes", "7", "--split-gap", "90"}, 7, 90},
                                           CutCase{"ThirtyBytesDefaultGap", {"--split-bytes", "30"}, 30, 40},
                                           CutCase{"Halves90ms", {"--split", "--split-gap", "90"}, 0, 90}),
                         [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.Name); });

TEST(SimFault, AMonitorLeavingWhileALineIsCutUpLeavesNothingForTheNext)
{
    // A node record in 1-byte pieces 50 ms apart would take about 20 s.
    SimulatorProcess sim({"--split-bytes", "1", "--split-gap", "50"});
    ASSERT_TRUE(sim.Started());
    {
        MonitorClient leaving(sim.Port());
        leaving.SendCommand("get config 1");
        // In 200 ms only a handful of one-byte pieces can arrive, so no whole line is expected.
        // The next check makes sure that the reply had begun, since otherwise there would be no
        // cut line to leave behind.
        EXPECT_FALSE(leaving.ReadLine(200)); // only the first bytes of the line are here
        ASSERT_FALSE(leaving.AllReceived().empty()) << "the reply did not begin";
    } // it goes away in a gap between two pieces

    // The next monitor is served as soon as the device sees the first one go (not after the
    // rest of the old line), and gets only its own reply.
    MonitorClient next(sim.Port());
    // At the same 50 ms a byte, this reply of 17 bytes needs about 0.8 s, well inside the timeout.
    // The rest of the old record would not be.
    const std::optional<DeviceLine> reply = Exchange(next, "get config S", ReplyTimeoutMs);
    ASSERT_TRUE(reply) << "the device is still busy with the old line";
    // In pieces of one byte the CR comes 50 ms before the LF, so both are awaited before
    // everything received is compared.
    EXPECT_TRUE(next.WaitForEnding("\r\n", ReplyTimeoutMs));
    // Compares all that this connection received, so a byte left over from the first monitor's
    // line would show up in front.
    EXPECT_EQ(next.AllReceived(), "Get config S OK\r\n");
}

TEST(SimFault, UnterminatedSendsEachDataMessageWithoutItsLineEndInAWriteOfItsOwn)
{
    const std::string logPath = WriteTempFile("unterminated.log", "");
    {
        // The windows cover the inputs 1, 2 and 4 and the outputs 3 and 5, counted from 1, so both
        // script lines name addresses the device has. There are no CR or LF between the messages,
        // so --split-gap is what keeps them apart.
        SimulatorProcess sim({"--scenario", WriteTempFile("unterminated.json", R"({ "nodes": [ { "type": 4, "slaves": [
                { "id": 1, "in_start": 0, "in_length": 2, "out_start": 2, "out_length": 1 },
                { "id": 2, "in_start": 3, "in_length": 1, "out_start": 4, "out_length": 1 } ] } ],
                "pattern": "script", "script": [ { "at_ms": 0, "line": "Data out 5:1 3:81" },
                                                 { "at_ms": 0, "line": "Data in 1:05 2:30 4:FF" } ] })"),
                              "--unterminated", "--split-gap", "200", "--log", logPath});
        ASSERT_TRUE(sim.Started());
        MonitorClient client(sim.Port());
        ASSERT_TRUE(Exchange(client, "get config D", ReplyTimeoutMs));
        // ReadLine would wait for a line end that does not come, so the test waits for the text of
        // both messages run together.
        ASSERT_TRUE(client.WaitForEnding("Data out 5:1 3:81Data in 1:05 2:30 4:FF", ReplyTimeoutMs))
            << client.AllReceived();
    }
    std::vector<LoggedWrite> messages;
    // Leaves out the reply to "get config D", which is logged as a write too.
    for (const LoggedWrite& write : LoggedWrites(logPath))
        if (write.Bytes.rfind("Data ", 0) == 0)
            messages.push_back(write);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ("Data out 5:1 3:81", messages[0].Bytes);
    EXPECT_EQ("Data in 1:05 2:30 4:FF", messages[1].Bytes);
    // The second message is due at the same script time as the first, so the distance comes from
    // --split-gap alone.
    EXPECT_GE(messages[1].Millisecond - messages[0].Millisecond, 200);
}

TEST(SimFault, FragmentAtSendsAnUnterminatedFragmentJustBeforeTheAnswerToItsStep)
{
    SimulatorProcess sim({"--fragment-at", "1"});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    ASSERT_TRUE(Exchange(client, "get config 0", ReplyTimeoutMs));
    // Marks where the answer to step 0 ends, so that the check below looks only at what came after
    // it.
    const size_t before = client.AllReceived().size();
    client.SendCommand("get config 1");
    // The fragment breaks off after "3:8" and the reply follows on the same line, so the monitor
    // sees the two as one.
    ASSERT_TRUE(client.ReadLineStartingWith("Data out 5:1 3:8Get config 1 ", ReplyTimeoutMs))
        << "the fragment has no line end of its own: " << client.AllReceived().substr(before);
    // find returns a position in the whole text, and taking away before makes it 0 when the
    // fragment comes first. If it is not found, the result is far from 0 and the check fails too.
    EXPECT_EQ(0u, client.AllReceived().find("Data out 5:1 3:8Get config 1 ", before) - before);
}

TEST(SimFault, GarbageComesBetweenDataLinesWithNulBytes)
{
    SimulatorProcess sim({"--garbage", "--rate-ms", "20"});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    DeviceConfig config{};
    ASSERT_FALSE(FetchConfiguration(client, config).has_value());

    std::vector<bool> isData;
    std::string garbage;
    // Counts data lines and not lines in total, so there are at least nine places between them
    // where garbage has to appear.
    while (std::count(isData.begin(), isData.end(), true) < 10)
    {
        const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(line) << "data stopped";
        isData.push_back(IsDataMessage(line->Text));
        if (!isData.back())
            garbage += line->Text;
    }
    // Looks at neighbours: two data lines in a row mean that garbage was left out. Several garbage
    // lines in a row are allowed.
    for (size_t i = 1; i < isData.size(); ++i)
        EXPECT_FALSE(isData[i - 1] && isData[i]) << "two data lines with no garbage between them at line " << i;
    EXPECT_NE(garbage.find('\0'), std::string::npos) << "no NUL bytes among the garbage";
}

TEST(SimFault, FullTableHasThreeHundredRowsChangesEveryByteInLinesOfAtMost240Characters)
{
    SimulatorProcess sim({"--full-table", "--rate-ms", "50"});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    DeviceConfig config{};
    const std::optional<std::string> failure = FetchConfiguration(client, config);
    ASSERT_FALSE(failure) << *failure;

    // The loop below goes over the whole Nodes array, so each of its records must be in use.
    ASSERT_EQ(config.Header.NodeCount, MaxNodes);
    std::set<int> types;
    // Also serves as the list of valid addresses: an entry is made here for each byte of a window,
    // and later updates may only raise its count.
    std::map<int, int> updatesPerAddress; // every byte of every window, 1-based
    for (const NodeConfig& node : config.Nodes)
    {
        EXPECT_EQ(node.SlaveCount, MaxSlavesPerNode);
        EXPECT_GE(node.NodeType, 2);
        EXPECT_LE(node.NodeType, 10);
        types.insert(node.NodeType);
        for (int s = 0; s < node.SlaveCount; ++s)
        {
            EXPECT_GT(node.InLength[s], 0);
            EXPECT_GT(node.OutLength[s], 0);
            for (int i = 0; i < node.InLength[s]; ++i)
                updatesPerAddress[node.InStart[s] + i + 1] = 0;
            for (int i = 0; i < node.OutLength[s]; ++i)
                updatesPerAddress[node.OutStart[s] + i + 1] = 0;
        }
    }
    EXPECT_EQ(types.size(), 6u);

    // Two ticks' worth: every byte of every row reported at least twice.
    auto tooFew = [&]
    {
        // True while any byte has been reported fewer than two times. One report could still be a
        // first tick that covers the table; the second shows that the bytes go on changing.
        return std::any_of(updatesPerAddress.begin(), updatesPerAddress.end(),
                           [](const auto& entry) { return entry.second < 2; });
    };
    size_t longest = 0;
    while (tooFew())
    {
        const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(line) << "data stopped";
        ASSERT_TRUE(IsDataMessage(line->Text)) << line->Text;
        EXPECT_LE(line->Wire.size(), 240u) << line->Wire;
        longest = std::max(longest, line->Wire.size());
        for (const auto& [address, value] : DataUpdates(line->Text))
        {
            // Checked before the increment, because operator[] would silently add an unknown
            // address to the map.
            ASSERT_EQ(updatesPerAddress.count(address), 1u) << "address " << address << " lies in no window";
            ++updatesPerAddress[address];
        }
    }

    // The status answer reports all 1,200 bytes in "Database changed:" lines, also at most
    // 240 characters long; data lines of later ticks may come among them.
    client.SendRaw("status\r");
    ASSERT_TRUE(client.ReadLineStartingWith("Status", ReplyTimeoutMs));
    // A set, so that a byte reported twice is counted once and the loop ends only when all of them
    // have come.
    std::set<int> reported;
    while (reported.size() < updatesPerAddress.size())
    {
        const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(line) << "the status answer reported only " << reported.size() << " bytes";
        ASSERT_TRUE(IsDataMessage(line->Text)) << line->Text;
        EXPECT_LE(line->Wire.size(), 240u) << line->Wire;
        longest = std::max(longest, line->Wire.size());
        // Data lines of the pattern name the same addresses, so counting them would let an
        // incomplete status answer pass.
        if (line->Text.rfind("Database changed: ", 0) == 0)
            for (const auto& update : DataUpdates(line->Text))
                reported.insert(update.first);
    }
    // The limit of 240 is tested only if some line gets close to it; with short lines throughout,
    // the checks above would pass for any limit.
    EXPECT_GT(longest, 230u) << "no line came near the limit: the check proves nothing";
}

TEST(SimFault, FloodSendsDataWithoutWaitingForTheRate)
{
    // At a rate of one tick a minute only a flood can bring hundreds of data lines.
    SimulatorProcess sim({"--flood", "--rate-ms", "60000"});
    ASSERT_TRUE(sim.Started());
    MonitorClient client(sim.Port());
    DeviceConfig config{};
    ASSERT_FALSE(FetchConfiguration(client, config).has_value());
    // Each read waits at most 5 s, far less than the 60 s of a tick, so a device that kept to its
    // rate would run into the timeout.
    for (int i = 0; i < 500; ++i)
    {
        const std::optional<DeviceLine> line = client.ReadLine(ReplyTimeoutMs);
        ASSERT_TRUE(line) << "only " << i << " data lines";
        ASSERT_TRUE(IsDataMessage(line->Text)) << line->Text;
    }
}

TEST(SimFault, LogRecordsBothDirectionsReadably)
{
    const std::string logPath = WriteTempFile("wire.log", "");
    {
        SimulatorProcess sim({"--log", logPath});
        ASSERT_TRUE(sim.Started());
        MonitorClient client(sim.Port());
        ASSERT_TRUE(Exchange(client, "get config S", ReplyTimeoutMs));
        ASSERT_TRUE(Exchange(client, "get config 0", ReplyTimeoutMs));
        client.SendRaw("status\r");
        ASSERT_TRUE(client.ReadLineStartingWith("Status", ReplyTimeoutMs));
        // Sent to see how the log treats its own escape character: '<' has to appear as <3C>,
        // while '>' stays as it is.
        client.SendRaw("<a>\r\n");
        ASSERT_TRUE(client.ReadLineStartingWith("Unknown command", ReplyTimeoutMs));
    } // the simulator has ended: its log is complete

    const std::string log = ReadWholeFile(logPath);
    // Each entry sent or received is matched from the space before its direction to its newline,
    // so extra bytes at the end would be noticed. The two bytes after a received "get config"
    // command are its CRC; a printable one appears as itself, like the 'l' after <BA>. The <03> in
    // the header's reply is the node count of the built-in device.
    for (const char* entry :
         {" recv get config S<BA>l<0D><0A>\n", " send Get config S OK<0D><0A>\n", " recv get config 0<93>,<0D><0A>\n",
          " send Get config 0 <00><00><00><00><03><00><00><00><00><00><00><00><00><0D><0A>\n", " recv status<0D>\n",
          " recv <3C>a><0D><0A>\n", " ---- connection from 127.0.0.1:"})
        EXPECT_NE(log.find(entry), std::string::npos) << "missing " << entry << " in\n" << log;

    std::istringstream lines(log);
    const std::regex entryForm(R"(^\d\d:\d\d:\d\d\.\d{3} (recv|send|----) .*$)");
    // Lines beginning with '#' are not entries and are passed over; the rest must have a time, a
    // direction and a text.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("#", 0) != 0)
        {
            EXPECT_TRUE(std::regex_match(line, entryForm)) << line;
        }
}
} // namespace

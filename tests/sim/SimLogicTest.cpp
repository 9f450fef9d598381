// The simulator's logic in-process, without starting the program: its scenario parser, the
// assembler that cuts the monitor's byte stream into command lines, its data area, and the
// queue that cuts and times what goes on the wire.
#include "DataArea.h"
#include "DeviceSession.h"
#include "LineAssembler.h"
#include "OutputQueue.h"
#include "Scenario.h"
#include "SimOptions.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The caller owns the assembler, so an unfinished line, or an escape still waiting for its byte,
// carries over from one call to the next. Lines gather across all the pieces, so the result
// doesn't show which piece completed which line.
std::vector<std::string> Assemble(const std::vector<std::string>& pieces, LineAssembler& assembler)
{
    std::vector<std::string> lines;
    for (const std::string& piece : pieces)
        assembler.Feed(reinterpret_cast<const uint8_t*>(piece.data()), piece.size(), lines);
    return lines;
}

// Starts from a fresh assembler, so no state leaks between checks. Whatever is still unfinished
// after the last piece is lost with it, so input meant to give a line must carry its own end.
std::vector<std::string> Assemble(const std::vector<std::string>& pieces)
{
    LineAssembler assembler;
    return Assemble(pieces, assembler);
}
} // namespace

TEST(SimScenario, ReadsNodesSlavesAndPattern)
{
    Scenario scenario;
    std::string error;
    // The numbers all differ, so a parser that swaps two fields fails below. Both counts also
    // disagree with the lists, 9 against one node and 7 against one slave, which shows they are
    // kept as given rather than worked out from the entries or checked against them.
    ASSERT_TRUE(ParseScenario(R"({ "name": "Rig", "node_count": 9,
        "nodes": [ { "type": 4, "slave_count": 7,
                     "slaves": [ { "id": 12, "in_start": 3, "in_length": 2, "out_start": 100, "out_length": 1 } ] } ],
        "pattern": "script", "rate_ms": 250,
        "script": [ { "at_ms": 500, "line": "Data in 1:05" } ] })",
                              scenario, error))
        << error;
    EXPECT_EQ("Rig", scenario.Name);
    // An override that was not read shows up as 0 and fails the comparison, where reading the
    // empty optional directly would be an error of its own.
    EXPECT_EQ(9, scenario.NodeCountOverride.value_or(0));
    ASSERT_EQ(1u, scenario.Nodes.size());
    EXPECT_EQ(4, scenario.Nodes[0].Type);
    EXPECT_EQ(7, scenario.Nodes[0].SlaveCountOverride.value_or(0));
    ASSERT_EQ(1u, scenario.Nodes[0].Slaves.size());
    const SlaveWindow& slave = scenario.Nodes[0].Slaves[0];
    EXPECT_EQ(12, slave.Id);
    EXPECT_EQ(3, slave.InStart);
    EXPECT_EQ(2, slave.InLength);
    EXPECT_EQ(100, slave.OutStart);
    EXPECT_EQ(1, slave.OutLength);
    EXPECT_EQ(PatternKind::Script, scenario.Pattern);
    EXPECT_EQ(250, scenario.RateMs);
    ASSERT_EQ(1u, scenario.Script.size());
    EXPECT_EQ(500, scenario.Script[0].AtMs);
    EXPECT_EQ("Data in 1:05", scenario.Script[0].Text);
}

TEST(SimScenario, RefusesBadScenariosNamingThePlace)
{
    // The numeric cases sit just past a limit: 256 is the first value that doesn't fit in a byte,
    // and seven nodes are one more than the six allowed. Nested entries must be named by their
    // full path with indexes, so that the reader of the message can find the place.
    const struct
    {
        const char* Json;
        const char* Says;
    } cases[] = {
        {"{ \"nodes\": [ ", "not valid JSON"},
        {R"({ "pattern": "sine" })", "unknown pattern"},
        {R"({ "nodes": [ { "type": 2, "slaves": [ { "id": 256 } ] } ] })", "nodes[0].slaves[0].id"},
        {R"({ "nodes": [ { "type": 2, "slaves": [ { "id": 1, "in_length": 256 } ] } ] })",
         "nodes[0].slaves[0].in_length"},
        {R"({ "nodes": [ {"type":2}, {"type":2}, {"type":2}, {"type":2}, {"type":2}, {"type":2}, {"type":2} ] })",
         "nodes: at most 6 entries"},
        {R"({ "colour": "red" })", "colour"},
        {"[]", ""},
    };
    for (const auto& c : cases)
    {
        Scenario scenario;
        std::string error;
        EXPECT_FALSE(ParseScenario(c.Json, scenario, error)) << c.Json;
        EXPECT_NE(std::string::npos, error.find(c.Says)) << c.Json << " gave: " << error;
        EXPECT_EQ(std::string::npos, error.find('\n')) << "one line: " << error;
    }
}

TEST(SimScenario, TheBuiltInDeviceParsesAndBuildsItsRecords)
{
    const Scenario scenario = BuiltInScenario();
    ASSERT_EQ(3u, scenario.Nodes.size());
    // The header's count must follow the scenario's three nodes, so index 3 below is the first
    // unused entry.
    const DeviceConfig config = BuildDeviceConfig(scenario);
    EXPECT_EQ(3, config.Header.NodeCount);
    EXPECT_EQ(scenario.Nodes[0].Type, config.Nodes[0].NodeType);
    EXPECT_EQ(scenario.Nodes[0].Slaves.size(), config.Nodes[0].SlaveCount);
    EXPECT_EQ(0, config.Nodes[3].NodeType) << "nodes past the scenario's are all zero";
}

TEST(SimLineAssembler, CutsTheStreamIntoLinesHoweverItArrives)
{
    // One expected result serves three deliveries: all at once, cut inside words and between CR
    // and LF, and byte by byte. The LF that opens the third piece belongs to the CR before it and
    // must not give an empty line. The last line ends in CR alone, so a line has to be complete at
    // its CR without waiting for an LF.
    const std::vector<std::string> expected = {"get config S", "status"};
    EXPECT_EQ(expected, Assemble({"get config S\r\nstatus\r"}));
    EXPECT_EQ(expected, Assemble({"get con", "fig S\r", "\nsta", "tus\r"}));
    std::vector<std::string> bytes;
    for (char ch : std::string("get config S\r\nstatus\r"))
        bytes.push_back(std::string(1, ch));
    EXPECT_EQ(expected, Assemble(bytes));
}

TEST(SimLineAssembler, AnEscapeKeepsTheNextByteEvenAcrossPieces)
{
    // The escape is the last byte of one piece and the CR it protects is the first of the next, so
    // the pending escape has to outlive a call to Feed. The second CR is not escaped and ends the
    // line.
    EXPECT_EQ(std::vector<std::string>{"a\rb"}, Assemble({"a\x10", "\rb\r\n"}));
    // A doubled DLE stands for one literal DLE. The expected text is joined from two strings
    // because a 'b' straight after \x10 would be read as another hex digit.
    EXPECT_EQ(std::vector<std::string>{std::string("a\x10") + "b"}, Assemble({"a\x10\x10", "b\n"}));
}

TEST(SimLineAssembler, ALineThatNeverEndsIsHeldToItsBound)
{
    // Shared by both calls, so that the CR below ends the line begun by the endless input.
    LineAssembler assembler;
    const std::string endless(3 * LineAssembler::MaxLength, 'x');
    EXPECT_TRUE(Assemble({endless}, assembler).empty());
    EXPECT_LE(assembler.HeldLength(), LineAssembler::MaxLength);
    const std::vector<std::string> lines = Assemble({"\r"}, assembler);
    ASSERT_EQ(1u, lines.size());
    // Exactly the bound: of the 3 * MaxLength bytes the surplus is dropped, neither kept nor
    // turned into further lines.
    EXPECT_EQ(LineAssembler::MaxLength, lines[0].size());
}

TEST(SimDataArea, StoresOnlyInsideWindowsAndKnowsInFromOut)
{
    ScenarioNode node;
    node.Type = 4;
    // The first slave covers 0 and 1 in, 10 out; the second covers 1 and 2 in and, its out length
    // being 0, nothing at 20. Address 1 lies in both windows yet must be listed once, which gives
    // 0, 1, 2, 10.
    node.Slaves = {{1, 0, 2, 10, 1}, {2, 1, 2, 20, 0}};
    DataArea area({node});

    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 10}), area.Covered());
    EXPECT_TRUE(area.IsDataIn(1));
    EXPECT_FALSE(area.IsDataIn(10));
    EXPECT_TRUE(area.Store(1, 0x30));
    EXPECT_FALSE(area.Store(1, 0x30)) << "the same value again is no change";
    EXPECT_EQ(0x30, area.Value(1));
    EXPECT_FALSE(area.Store(5, 0x11)) << "outside every window";
    EXPECT_EQ(0, area.Value(5));
}

TEST(SimDataArea, ChangeMessagesReadBackAsTheUpdatesTheyCarry)
{
    ScenarioNode node;
    node.Type = 4;
    // The in windows adjoin and fill 0 to 199, the out windows fill 1000 to 1049: 250 distinct
    // addresses without overlap.
    for (uint8_t id = 0; id < 50; ++id)
        node.Slaves.push_back({id, static_cast<uint16_t>(4 * id), 4, static_cast<uint16_t>(1000 + id), 1});
    DataArea area({node});
    std::vector<ByteUpdate> updates;
    // The cast keeps the low byte: address 1000 gives 7001, which becomes 89. Neighbouring
    // addresses get different values, so a value attached to the wrong neighbour is noticed.
    for (uint32_t address : area.Covered())
        updates.push_back({address, static_cast<uint8_t>(address * 7 + 1)});

    std::vector<ByteUpdate> readBack;
    for (const std::string& line : ChangeMessages(area, updates))
    {
        EXPECT_LE(line.size(), MaxDataLineLength);
        // A line carries one direction only, so its first address decides the prefix for the whole
        // line. A line without updates makes at(0) throw, which fails the test.
        EXPECT_TRUE(line.rfind(area.IsDataIn(ParseDataMessage(line).at(0).Address) ? "Data in " : "Data out ", 0) == 0)
            << line;
        for (const ByteUpdate& update : ParseDataMessage(line))
            readBack.push_back(update);
    }
    // Equal sizes together with the search below mean that nothing is lost, repeated or invented,
    // since the addresses are distinct. Order is left free because in and out go on separate
    // lines.
    ASSERT_EQ(updates.size(), readBack.size());
    for (const ByteUpdate& update : updates)
    {
        const bool found = std::any_of(readBack.begin(), readBack.end(),
                                       [&](const ByteUpdate& got)
                                       { return got.Address == update.Address && got.Value == update.Value; });
        EXPECT_TRUE(found) << "address " << update.Address;
    }
}

namespace
{
SimOptions OptionsOf(std::vector<const char*> arguments)
{
    // Takes the place of the program name that argv begins with, so callers list only the options.
    arguments.insert(arguments.begin(), "quorvane-sim");
    SimOptions options;
    std::string error;
    EXPECT_TRUE(ParseOptions(static_cast<int>(arguments.size()), arguments.data(), options, error)) << error;
    return options;
}

/// One write the queue hands out, and when it may go.
struct Write
{
    std::string Bytes;
    long long AfterPreviousMs; ///< from the end of the write before it
};

/// Everything queued, each write taken as soon as it may go.
std::vector<Write> Drain(OutputQueue& queue, SimClock::time_point start)
{
    // Time is simulated: nothing sleeps, and `now` jumps to the moment each write may go. The
    // first write's delay counts from `start`.
    std::vector<Write> writes;
    SimClock::time_point now = start;
    while (!queue.Empty())
    {
        // A ready time already past must not move the clock back, hence the later of the two; such
        // a write gets a delay of 0.
        const SimClock::time_point ready = std::max(now, *queue.ReadyAt());
        const std::string bytes(reinterpret_cast<const char*>(queue.HeadData()), queue.HeadSize());
        writes.push_back({bytes, std::chrono::duration_cast<std::chrono::milliseconds>(ready - now).count()});
        now = ready;
        // The queue is told the simulated time of the write, from which it times the next one.
        queue.Consume(bytes.size(), now);
    }
    return writes;
}

OutgoingLine DataLine(const std::string& text)
{
    // The flag marks a data message; the answers in the tests below carry false and keep their CR
    // LF whatever the ending chosen for data messages.
    return {text, true};
}
} // namespace

TEST(SimOutput, ALineCutInTwoHasItsHalvesFortyMillisecondsApartByDefault)
{
    OutputQueue queue(ShapingFrom(OptionsOf({"--split"})));
    queue.Add({DataLine("Data in 1:05")}, false, SimClock::now());
    const std::vector<Write> writes = Drain(queue, SimClock::now());
    ASSERT_EQ(2u, writes.size());
    // Joining the halves checks that no byte is lost, line end included, and leaves open where the
    // cut falls.
    EXPECT_EQ("Data in 1:05\r\n", writes[0].Bytes + writes[1].Bytes);
    EXPECT_EQ(40, writes[1].AfterPreviousMs);
}

namespace
{
/// The writes of a replayed text and an unterminated line of one byte each, and one of two
/// bytes, when lines are cut in two.
std::vector<std::string> ShortLinesCutInTwo()
{
    // Neither a raw line nor an unterminated one gets a line end added, which is what keeps these
    // at one and two bytes. An ordinary line would grow by CR LF and always be long enough to cut.
    OutputQueue queue(ShapingFrom(OptionsOf({"--split"})));
    OutgoingLine replayed;
    replayed.Bytes = "\n";
    replayed.Raw = true;
    OutgoingLine unterminated;
    unterminated.Bytes = "x";
    unterminated.Unterminated = true;
    OutgoingLine twoBytes = unterminated;
    twoBytes.Bytes = "ab";
    queue.Add({replayed, unterminated, twoBytes}, false, SimClock::now());
    std::vector<std::string> pieces;
    for (const Write& write : Drain(queue, SimClock::now()))
        pieces.push_back(write.Bytes);
    return pieces;
}

/// A line of one byte has no halves: it goes out whole; one of two bytes in halves.
const std::vector<std::string> ShortLinesAsCut = {"\n", "x", "a", "b"};

#ifndef _WIN32
/// Exits with 0 when the short lines go out as they should, else names their pieces.
[[noreturn]] void ExitWithWhetherShortLinesGoOutAsCut()
{
    const std::vector<std::string> pieces = ShortLinesCutInTwo();
    for (const std::string& piece : pieces)
        std::fprintf(stderr, "a piece of %zu bytes\n", piece.size());
    std::exit(pieces == ShortLinesAsCut ? 0 : 1);
}
#endif
} // namespace

TEST(SimOutput, ALineOfOneByteGoesOutWholeWhenLinesAreCutInTwo)
{
#ifdef _WIN32
    EXPECT_EQ(ShortLinesAsCut, ShortLinesCutInTwo());
#else
    // In a child process that a timer ends, so that a queue that never stops growing (pieces
    // of nothing, without end) fails the test instead of hanging it.
    EXPECT_EXIT(
        {
            alarm(1);
            ExitWithWhetherShortLinesGoOutAsCut();
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

TEST(SimOutput, UnterminatedMessagesGoOutWithoutLineEndsEachAGapAfterTheOneBefore)
{
    OutputQueue queue(ShapingFrom(OptionsOf({"--unterminated", "--split-gap", "200"})));
    // Queueing and draining share this one moment, so the expected gaps of 0 and 200 don't depend
    // on how fast the test runs.
    const SimClock::time_point start = SimClock::now();
    queue.Add({{"Get config D ", false}}, true, start);
    queue.Add({DataLine("Data out 5:1 3:81"), DataLine("Data in 1:05 2:30 4:FF")}, false, start);
    queue.Add({{"Status: running", false}}, true, start);
    const std::vector<Write> writes = Drain(queue, start);
    ASSERT_EQ(4u, writes.size());
    EXPECT_EQ("Get config D \r\n", writes[0].Bytes) << "answers keep their line end";
    EXPECT_EQ("Data out 5:1 3:81", writes[1].Bytes);
    EXPECT_EQ(0, writes[1].AfterPreviousMs) << "a message right behind a line that ended";
    EXPECT_EQ("Data in 1:05 2:30 4:FF", writes[2].Bytes);
    EXPECT_EQ(200, writes[2].AfterPreviousMs);
    EXPECT_EQ("Status: running\r\n", writes[3].Bytes);
    EXPECT_EQ(200, writes[3].AfterPreviousMs) << "a segment of its own behind the unterminated message";
}

TEST(SimOutput, NulEndedDataMessagesEndWithANulAndAnswersKeepTheirLineEnd)
{
    OutputQueue queue(ShapingFrom(OptionsOf({"--nul-ended"})));
    const SimClock::time_point start = SimClock::now();
    queue.Add({{"Get config D ", false}}, true, start);
    queue.Add({DataLine("Data out 5:1 3:8D"), DataLine("Data in 1:05")}, false, start);
    const std::vector<Write> writes = Drain(queue, start);
    ASSERT_EQ(3u, writes.size());
    EXPECT_EQ("Get config D \r\n", writes[0].Bytes);
    // The length is given because a plain C string would stop at the NUL: 17 characters and the
    // NUL make 18.
    EXPECT_EQ(std::string("Data out 5:1 3:8D\0", 18), writes[1].Bytes);
    EXPECT_EQ(std::string("Data in 1:05\0", 13), writes[2].Bytes);
    EXPECT_EQ(0, writes[2].AfterPreviousMs) << "a NUL ends the message: the next follows at once";
}

TEST(SimOutput, AFragmentGoesOutUnterminatedJustBeforeTheAnswerToItsStep)
{
    const Scenario scenario = BuiltInScenario();
    const DeviceConfig config = BuildDeviceConfig(scenario);
    const SimOptions options = OptionsOf({"--fragment-at", "1"});
    DeviceSession session(scenario, config, BehaviourFrom(options));
    OutputQueue queue(ShapingFrom(options));
    const SimClock::time_point start = SimClock::now();
    for (const char* step : {"get config 0", "get config 1"})
    {
        std::vector<OutgoingLine> answers;
        // Each step is exactly 12 characters, the part the CRC covers. Framing comes after the
        // CRC, so CRC bytes that happen to be CR, LF or DLE are escaped as well.
        const std::string frame = Framed(WithCrc(step));
        session.Receive(reinterpret_cast<const uint8_t*>(frame.data()), frame.size(), start, answers);
        queue.Add(answers, true, start);
    }
    const std::vector<Write> writes = Drain(queue, start);
    // The answer to step 0, the fragment, then the answer to step 1. The fragment has no line end,
    // so the answer behind it waits the default 40 ms gap.
    ASSERT_EQ(3u, writes.size());
    EXPECT_EQ(0u, writes[0].Bytes.rfind("Get config 0 ", 0));
    EXPECT_EQ("Data out 5:1 3:8", writes[1].Bytes);
    EXPECT_EQ(0u, writes[2].Bytes.rfind("Get config 1 ", 0));
    EXPECT_EQ(40, writes[2].AfterPreviousMs);
}

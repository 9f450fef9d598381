/*
 * Holds the table of link faults and derives from each row what a test needs. A row picks the
 * scenario the simulated device plays and the flags it is started with; its ending decides which
 * log lines and record types are expected. After a run, the wire log is used to check which
 * configuration commands went out and how far apart, and to find how much of the script was really
 * sent. A separate check follows the single set bit through the change lines of the full table.
 */
#include "support/FaultTable.h"

#include "link/LinkTimings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace
{
/// The largest table: six nodes of 50 slaves (300 rows), each slave one byte that shows in
/// both its data-in and its data-out cell, and one set bit walking through them, a bit
/// position every 2 ms.
BenchScenario WalkingBitFullTable()
{
    const std::pair<int, const char*> types[] = {{2, "IO Master"}, {3, "UCE Master"},    {4, "UCE Slave"},
                                                 {6, "S2 Slave"},  {8, "Genisys Slave"}, {10, "Host Slave"}};
    BenchScenario bench;
    bench.Pattern = "walking-bit";
    bench.RateMs = 2;
    // The address runs on from node to node, so each slave has a byte of its own: the first node
    // takes 0 to 49, the second starts at 50 and the last ends at 299.
    int address = 0;
    for (const auto& [type, label] : types)
    {
        BenchScenario::Node node{type, label, {}};
        for (int id = 1; id <= 50; ++id, ++address)
            node.Slaves.push_back(
                {static_cast<uint8_t>(id), static_cast<uint16_t>(address), 1, static_cast<uint16_t>(address), 1});
        bench.Nodes.push_back(node);
    }
    return bench;
}

/// The device's own timings, which the monitor and the recorder keep in every row.
const LinkTimings DeviceTimings{};

FaultRow RowEnding(FaultEnding end, const std::string& name, const std::string& flags)
{
    FaultRow row;
    row.Name = name;
    row.Flags = flags;
    row.End = end;
    return row;
}
} // namespace

FaultRow DataArrive(const std::string& name, const std::string& flags)
{
    return RowEnding(FaultEnding::Data, name, flags);
}

FaultRow FetchFails(const std::string& name, const std::string& flags, const std::string& reason)
{
    FaultRow row = RowEnding(FaultEnding::Refused, name, flags);
    row.Reason = reason;
    return row;
}

FaultRow DeviceCloses(const std::string& name, const std::string& flags)
{
    return RowEnding(FaultEnding::Closed, name, flags);
}

// GoogleTest finds this function by its name and signature and uses it wherever it prints a row,
// so that a message shows the row's name.
void PrintTo(const FaultRow& row, std::ostream* out)
{
    *out << row.Name;
}

const std::vector<FaultRow>& FaultRows()
{
    // Built on the first call and kept until the program ends, so references to the rows stay
    // valid. In the error and unknown-command rows the expected commands stop at the one the fault
    // hits, since a refused fetch sends nothing further: a fault at E gives S01E, without the D.
    static const std::vector<FaultRow> rows = {
        DataArrive("NoFault", ""),
        DataArrive("Pieces1ByteNoGap", "--split-bytes 1 --split-gap 0"),
        DataArrive("Pieces7Bytes90msApart", "--split-bytes 7 --split-gap 90").Within(40000),
        DataArrive("Pieces120Bytes90msApart", "--split-bytes 120 --split-gap 90").Within(15000),
        DataArrive("SplitInTwo", "--split"),
        DataArrive("Garbage", "--garbage"),
        DataArrive("Flood", "--flood"),
        DataArrive("UnterminatedMessages200msApart", "--unterminated --split-gap 200"),
        DataArrive("UnterminatedMessagesBackToBack", "--unterminated --split-gap 0"),
        DataArrive("NulEndedMessages", "--nul-ended"),
        DataArrive("ALoneLetterPieceThenTheNextMessageOrSilence", "--unterminated --split-bytes 16 --split-gap 150")
            .OnTheLoneLetterScript()
            .Within(20000),
        DataArrive("FragmentJustBeforeANodeReply", "--fragment-at 1"),
        DataArrive("ReplyDelay4500ms", "--reply-delay 4500").Within(45000),
        DataArrive("ReplyDelay6000ms", "--reply-delay 6000").FirstCommandSentTwice().Within(60000),
        FetchFails("CloseDuringFetch", "--close-after 0.5", "No/Unknown response").SentTheStartOf("S01ED"),
        DeviceCloses("CloseDuringData", "--close-after 1.75"),
        FetchFails("ErrorAtS", "--error-at S", "Error: simulated fault at get config S").Sent("S"),
        FetchFails("ErrorAtHeader", "--error-at 0", "Error: simulated fault at get config 0").Sent("S0"),
        FetchFails("ErrorAtNode", "--error-at 1", "Error: simulated fault at get config 1").Sent("S01"),
        FetchFails("ErrorAtE", "--error-at E", "Error: simulated fault at get config E").Sent("S01E"),
        FetchFails("ErrorAtD", "--error-at D", "Error: simulated fault at get config D").Sent("S01ED"),
        FetchFails("UnknownAtS", "--unknown-at S", "Unknown command").Sent("S"),
        FetchFails("UnknownAtHeader", "--unknown-at 0", "Unknown command").Sent("S0"),
        FetchFails("UnknownAtNode", "--unknown-at 1", "Unknown command").Sent("S01"),
        FetchFails("UnknownAtE", "--unknown-at E", "Unknown command").Sent("S01E"),
        FetchFails("UnknownAtD", "--unknown-at D", "Unknown command").Sent("S01ED"),
        FetchFails("Silent", "--silent", "No/Unknown response").Sent("SSS").Within(25000),
        DeviceCloses("FullTableWalkingBit", "--close-after 4").OnTheFullTable().Sent("S0123456ED").Within(15000),
    };
    return rows;
}

BenchScenario DeviceOf(const FaultRow& row)
{
    switch (row.Plays)
    {
    case FaultDevice::FullTable: return WalkingBitFullTable();
    case FaultDevice::LoneLetterScript: return LoneLetterScript();
    case FaultDevice::Script: break;
    }
    return ScriptedBench();
}

std::vector<std::string> SimulatorArguments(const FaultRow& row, const std::string& scenarioFile,
                                            const std::string& wireLog)
{
    std::vector<std::string> arguments = {"--scenario", scenarioFile, "--log", wireLog};
    // Splits at white space, so "--split-bytes 7 --split-gap 90" becomes four arguments. A flag
    // value that contains a space cannot be given this way.
    std::istringstream flags(row.Flags);
    for (std::string flag; flags >> flag;)
        arguments.push_back(flag);
    return arguments;
}

std::vector<std::string> MonitorLog(const FaultRow& row, const std::vector<std::string>& changeLines)
{
    // A refused fetch never gets as far as data, so the change lines are left out and the reason
    // stands where "Configuration read" would be.
    if (row.End == FaultEnding::Refused)
        return {"Connected", "Fetching configuration...", row.Reason, "Disconnected"};
    std::vector<std::string> log = {"Connected", "Fetching configuration...", "Configuration read"};
    log.insert(log.end(), changeLines.begin(), changeLines.end());
    if (row.End == FaultEnding::Closed)
        log.push_back("Disconnected");
    return log;
}

std::vector<std::string> RecordTypes(const FaultRow& row)
{
    switch (row.End)
    {
    case FaultEnding::Refused: return {"recording", "attempt", "connected", "config_failed", "disconnected"};
    case FaultEnding::Closed: return {"recording", "attempt", "connected", "configuration", "disconnected"};
    case FaultEnding::Data: break;
    }
    return {"recording", "attempt", "connected", "configuration"};
}

// Takes the expected lines from what the simulator really sent, because a connection that closes
// midway cuts the script at a point that depends on timing. Walks the script in order and stops at
// the first message the wire log does not have.
std::vector<std::string> ChangeLinesOfSentScript(const BenchScenario& bench, const SimWireLog& wire)
{
    const std::vector<std::string> sent = wire.DataMessages();
    std::vector<std::string> lines;
    for (const BenchScenario::ScriptLine& line : bench.Script)
    {
        if (std::find(sent.begin(), sent.end(), line.Text) == sent.end())
            break;
        lines.insert(lines.end(), line.ChangeLines.begin(), line.ChangeLines.end());
    }
    return lines;
}

// Joins the commands into one string, such as S01ED, and compares it as the row asks, then checks
// the time between neighbours. With fewer than two commands there is no gap to check.
void CheckCommands(const FaultRow& row, const SimWireLog& wire)
{
    const std::vector<SimWireLog::Line> commands = wire.ConfigCommands();
    std::string sent;
    for (const SimWireLog::Line& command : commands)
        sent += command.Text;
    switch (row.Check)
    {
    case CommandCheck::Once: EXPECT_EQ(row.Commands, sent); break;
    case CommandCheck::Prefix:
        EXPECT_FALSE(sent.empty());
        // For a fetch that may be cut off anywhere: S01 passes against S01ED, while S0E does not.
        // A string longer than the expected one fails as well.
        EXPECT_EQ(row.Commands.substr(0, sent.size()), sent);
        break;
    case CommandCheck::FirstResent:
    {
        // Leaves the function on failure, since the next line reads the first two characters.
        ASSERT_GE(sent.size(), 2u) << sent;
        EXPECT_EQ(sent[0], sent[1]) << "the first command goes out again after its reply wait: " << sent;
        // Folds neighbouring repeats into one, so SS01ED becomes S01ED and is compared with the
        // usual order. A later command may be repeated once too, but three in a row fail.
        std::string distinct;
        for (size_t i = 0; i < sent.size(); ++i)
        {
            if (i == 0 || sent[i] != sent[i - 1])
                distinct += sent[i];
            EXPECT_FALSE(i >= 2 && sent[i] == sent[i - 1] && sent[i] == sent[i - 2]) << "sent three times: " << sent;
        }
        EXPECT_EQ(row.Commands, distinct);
        break;
    }
    }
    for (size_t i = 1; i < commands.size(); ++i)
    {
        const long gap = commands[i].AtMs - commands[i - 1].AtMs;
        // From the reply the monitor took to the next command it pauses. The wire log stamps a
        // write before it goes out and a read once it has come in, so however late the
        // simulator runs, the gap it shows is never shorter than the pause (whole milliseconds,
        // each rounded down, lose nothing of it).
        if (const SimWireLog::Line* reply = wire.ReplyTo(commands[i - 1], commands[i].Record))
            EXPECT_GE(commands[i].AtMs - reply->AtMs, DeviceTimings.PauseBeforeSend)
                << "from the reply to command " << i - 1 << " to the next: " << sent;
        else if (commands[i].Text != commands[i - 1].Text)
            ADD_FAILURE() << "command " << i << " went out with no reply to the one before it: " << sent;
        // Equal neighbours are a resend. The gap may be up to 100 ms shorter than the reply wait
        // or up to 1000 ms longer, which leaves room for timing differences between the two
        // programs.
        if (commands[i].Text == commands[i - 1].Text)
        {
            EXPECT_GE(gap, DeviceTimings.ReplyWait - 100)
                << "a command is sent again only after its reply wait: " << sent;
            EXPECT_LE(gap, DeviceTimings.ReplyWait + 1000)
                << "a command is sent again once its reply wait has run out: " << sent;
        }
    }
}

// Checks that the set bit only moves forward through the table, and returns how many different
// rows showed it, so that the caller can judge how far it came.
int CheckWalkingBit(const BenchScenario& bench, const std::vector<std::string>& changeLines)
{
    std::map<std::string, int> rowOf;
    const std::vector<std::string> labels = bench.Labels();
    for (size_t i = 0; i < labels.size(); ++i)
        rowOf[labels[i]] = static_cast<int>(i);
    long lastPosition = -1;
    std::map<int, bool> rowsLit;
    for (const std::string& line : changeLines)
    {
        // A line reads as label, direction, " > " and eight bits. The label may contain spaces
        // itself, so the direction is cut off at the last space before the arrow.
        const size_t arrow = line.find(" > ");
        const size_t direction = line.rfind(' ', arrow - 1);
        const std::string label = line.substr(0, direction);
        const std::string bits = line.substr(arrow + 3);
        EXPECT_EQ(1u, rowOf.count(label)) << line;
        EXPECT_EQ(8u, bits.size()) << line;
        EXPECT_LE(std::count(bits.begin(), bits.end(), '1'), 1) << line;
        const size_t one = bits.find('1');
        // A line without a set bit only shows a cell being cleared and has no position. An unknown
        // label is skipped because looking it up with [] would add it as row 0.
        if (one == std::string::npos || rowOf.count(label) == 0)
            continue;
        // Numbers the bits through the whole table, with the rightmost digit as bit 0: in row 2,
        // 00000100 has its 1 at index 5, which gives 2 * 8 + 2 = 18.
        const long position = rowOf[label] * 8L + static_cast<long>(7 - one);
        // An equal position is allowed, because the same byte shows in both the data-in and the
        // data-out cell of its row.
        EXPECT_GE(position, lastPosition) << "the bit walked back: " << line;
        lastPosition = position;
        rowsLit[rowOf[label]] = true;
    }
    return static_cast<int>(rowsLit.size());
}

#pragma once

#include "support/BenchScenario.h"
#include "support/SimWireLog.h"

#include <ostream>
#include <string>
#include <vector>

// The faults the monitor and the recorder survive, against the device simulator: one table,
// each row naming the simulator's fault flags and the device it plays, how the row ends and
// so what the monitor's window and the recorder's records must show, the configuration
// commands that must go over the wire, and how long the row may take.

/// The device the simulator plays.
enum class FaultDevice
{
    Script,           ///< the fault table's scripted device
    LoneLetterScript, ///< messages whose last value ends in the first letter of a keyword
    FullTable,        ///< the full table with a walking bit
};

/// How a row ends.
enum class FaultEnding
{
    Data,    ///< the configuration is read and the data arrive; the link stays up
    Refused, ///< the fetch ends with a reason in the log, then the link is closed
    Closed,  ///< the configuration is read, data arrive, then the device closes the link
};

/// What the configuration commands on the wire must show.
enum class CommandCheck
{
    Once,        ///< these commands, each once, in this order
    Prefix,      ///< the first of these commands, each once (the device went away)
    FirstResent, ///< these commands in this order; the first sent twice, none more than twice
};

/// One fault and what the monitor and the recorder must show of it. Made by the builders
/// below, which name each choice: DataArrive, FetchFails and DeviceCloses say how the row
/// ends, and the member functions add what differs from a plain row. How a row ends says
/// what each must show:
/// - Data: the monitor logs "Connected", "Fetching configuration...", "Configuration read"
///   and every change line of the device's data, as without a fault, and the link stays up;
///   the recorder records the recording, the attempt, the connection, the configuration and
///   every change, and nothing more.
/// - Refused: the monitor logs "Connected", "Fetching configuration...", the reason and
///   "Disconnected", and builds no table; the recorder records the failed configuration
///   read with that reason, then the link going down, and no change.
/// - Closed: both show the changes of the data the device sent before it closed the link,
///   then the link going down; the table keeps the last data.
struct FaultRow
{
    std::string Name;
    std::string Flags; ///< the simulator's fault flags, separated by blanks
    FaultEnding End = FaultEnding::Data;
    std::string Reason;             ///< Refused: the line the fetch ends with
    std::string Commands = "S01ED"; ///< the configuration steps expected on the wire
    CommandCheck Check = CommandCheck::Once;
    int TimeoutMs = 10000; ///< how long the row may take to reach its ending
    FaultDevice Plays = FaultDevice::Script;

    /// The row may take this long to reach its ending.
    FaultRow& Within(int milliseconds)
    {
        TimeoutMs = milliseconds;
        return *this;
    }
    /// Exactly these commands went out, each once, in this order.
    FaultRow& Sent(const std::string& commands)
    {
        Commands = commands;
        Check = CommandCheck::Once;
        return *this;
    }
    /// The first of these commands went out, each once: the device went away meanwhile.
    FaultRow& SentTheStartOf(const std::string& commands)
    {
        Commands = commands;
        Check = CommandCheck::Prefix;
        return *this;
    }
    /// The first command went out twice (its reply came too late), none more than twice.
    FaultRow& FirstCommandSentTwice()
    {
        Check = CommandCheck::FirstResent;
        return *this;
    }
    /// The device is the full table of six nodes with a walking bit.
    FaultRow& OnTheFullTable()
    {
        Plays = FaultDevice::FullTable;
        return *this;
    }
    /// The device sends messages whose last value ends in a "D", which may begin a keyword.
    FaultRow& OnTheLoneLetterScript()
    {
        Plays = FaultDevice::LoneLetterScript;
        return *this;
    }
};

/// The configuration is read and every data line arrives, as without a fault.
FaultRow DataArrive(const std::string& name, const std::string& flags);
/// The fetch ends with `reason` and the link is closed; no table is built.
FaultRow FetchFails(const std::string& name, const std::string& flags, const std::string& reason);
/// The configuration is read and data arrive until the device closes the link.
FaultRow DeviceCloses(const std::string& name, const std::string& flags);

void PrintTo(const FaultRow& row, std::ostream* out);

/// Every row of the table.
const std::vector<FaultRow>& FaultRows();

/// The device the simulator plays for a row.
BenchScenario DeviceOf(const FaultRow& row);

/// The simulator's arguments for a row: its device's scenario file, a wire log, its flags.
std::vector<std::string> SimulatorArguments(const FaultRow& row, const std::string& scenarioFile,
                                            const std::string& wireLog);

/// The log lines the monitor must add for a row (after its two start-up lines): the edge and
/// fetch lines around the change lines (without their time stamps) of the data that came.
std::vector<std::string> MonitorLog(const FaultRow& row, const std::vector<std::string>& changeLines);

/// The types of the records the recorder must write for a row, its change records left out.
std::vector<std::string> RecordTypes(const FaultRow& row);

/// The change lines of the script lines the device sent, in order: the script is sent in
/// order, so that is those of its first lines up to the first one not on the wire.
std::vector<std::string> ChangeLinesOfSentScript(const BenchScenario& bench, const SimWireLog& wire);

/// The configuration commands on the wire against the row's expectation, and the pauses
/// between them: each command waits its pause after the exchange before it, and a command
/// is sent again only when its reply wait has run out.
void CheckCommands(const FaultRow& row, const SimWireLog& wire);

/// The change lines of a walking bit: every value has at most one bit set, and the set bit
/// only moves on. Returns how many rows the bit went through.
int CheckWalkingBit(const BenchScenario& bench, const std::vector<std::string>& changeLines);

#pragma once

// A Value Change Dump read back for the tests, token by token as the format defines it
// (independently of the recorder's writing), so that its own output and that of other
// programs (fst2vcd) read alike.

#include <map>
#include <string>
#include <vector>

/// One value change of a one-bit signal.
struct DumpChange
{
    long long Time = 0;
    std::string Signal; ///< the signal's name ("r000_in[3]", "link")
    char Value = '0';

    bool operator==(const DumpChange& other) const
    {
        return Time == other.Time && Signal == other.Signal && Value == other.Value;
    }
};

/// What a dump says.
struct Dump
{
    std::string Date;
    std::string Timescale;                      ///< without blanks: "1ms"
    std::vector<std::string> Scopes;            ///< every scope's name, in order
    std::vector<std::string> Signals;           ///< every signal's name, in the order declared
    std::map<std::string, std::string> ScopeOf; ///< the scope each signal is declared in
    std::map<std::string, char> Initial;        ///< the values of $dumpvars (or at time 0)
    std::vector<DumpChange> Changes;            ///< every change after them, in order
    long long EndTime = 0;                      ///< the last time named
    std::vector<std::string> Comments;
    std::string Problem; ///< empty when the dump was read whole
};

/// Reads a dump. Besides what does not parse, a Problem is a time that does not come after
/// the one before it, and a second value of a signal at one time: a viewer shows only one
/// of them, so the dump would say two things at once.
Dump ReadDump(const std::string& text);

/// Each signal's changes (after the initial values), as counts, and its last value.
struct SignalSummary
{
    int Changes = 0;
    char Last = '0';

    bool operator==(const SignalSummary& other) const { return Changes == other.Changes && Last == other.Last; }
};
std::map<std::string, SignalSummary> SummaryOf(const Dump& dump);

#pragma once

#include "link/SlaveWindow.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// A device for the simulator to play, as a test describes it: its nodes and slaves, how its
/// data change, and what the operator should see of it. It writes the simulator's scenario
/// file and works out, on its own, the grid that a given state of the device's data shows.
struct BenchScenario
{
    struct Node
    {
        int Type = 0;
        std::string TypeLabel; ///< how the monitor names the type in its row labels
        std::vector<SlaveWindow> Slaves;
    };
    /// A line the device sends at a fixed time after "get config D", and the change lines
    /// (without their time stamps) it makes the monitor write.
    struct ScriptLine
    {
        int AtMs = 0;
        std::string Text;
        std::vector<std::string> ChangeLines;
    };

    std::vector<Node> Nodes;
    std::string Pattern = "script";
    int RateMs = 1000;
    std::vector<ScriptLine> Script;

    /// The scenario file's JSON text.
    std::string Json() const;
    /// The grid's row labels, in order.
    std::vector<std::string> Labels() const;
    /// The grid's cells, row by row, data in then data out, for the device's data
    /// (1-based address to value; absent addresses are zero), least significant bit on the right.
    std::vector<std::string> Cells(const std::map<int, uint8_t>& data) const;
    /// The change lines of every script line, in order.
    std::vector<std::string> AllChangeLines() const;
};

/// The bits of a window of the device's data as the grid shows them with the least
/// significant bit on the right: the highest address first, eight bits per byte, bytes
/// separated by a blank; empty for an empty window.
std::string WindowBits(const std::map<int, uint8_t>& data, int start, int length);

/// The fault table's scripted device: one node of four UCE slaves; slave 3 has a data-in
/// window of 22 bytes, so that its data line (139 characters) is longer than a 120-byte
/// piece. The last two lines go out together, so that one read holds a line behind another
/// (and behind the garbage line that follows each data message with --garbage). Every script
/// line changes rows after those of the line before it, so the change lines are the same
/// however the lines are grouped into reads (a flood sends them all at once).
BenchScenario ScriptedBench();

/// The worked example's two UCE slaves and three data messages, the first and the last
/// ending in a value whose last digit is "D", the first letter of every keyword. Cut into
/// 16-byte pieces, each of those messages leaves that "D" in a piece of its own: the first
/// one followed by the next message, the last one by silence.
BenchScenario LoneLetterScript();

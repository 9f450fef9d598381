/*
 * Turns a device configuration into zeroed table rows, with RowCount serving as both the append
 * position and the result's size. Each count is checked before the loop it bounds, and
 * BuildErrorLine puts the outcome into words.
 */
#include "database/TableBuild.h"

#include "database/NodeTypes.h"

#include <cstring>

// Node and slave limits alone keep the rows within the table.
static_assert(MaxNodes * MaxSlavesPerNode <= MaxDatabaseRows, "every accepted configuration fits the table");

BuildOutcome BuildRows(const DeviceConfig& config, IoDatabase& table)
{
    // Emptied before the first check, so a refusal there leaves no rows of an earlier build in
    // use.
    table.RowCount = 0;
    if (config.Header.NodeCount > MaxNodes)
        return BuildOutcome::NodeCountTooHigh;

    for (int i = 0; i < config.Header.NodeCount; ++i)
    {
        const NodeConfig& node = config.Nodes[i];
        // Checked before the type lookup: a node of unknown type is refused as well.
        if (node.SlaveCount > MaxSlavesPerNode)
        {
            // Earlier nodes may already have added rows: after a known node with 3 slaves,
            // RowCount is 3 here.
            table.RowCount = 0;
            return BuildOutcome::SlaveCountTooHigh;
        }
        const char* const typeLabel = NodeTypeLabel(node.NodeType);
        if (!typeLabel)
            continue;

        for (int j = 0; j < node.SlaveCount; ++j)
        {
            DatabaseRow& row = table.Rows[table.RowCount];
            row.Label = wxString::Format("%s %u", typeLabel, static_cast<unsigned>(node.SlaveId[j]));
            row.OutStart = node.OutStart[j];
            row.OutLength = node.OutLength[j];
            row.InStart = node.InStart[j];
            row.InLength = node.InLength[j];
            // The slot may still hold an earlier build's bytes, since emptying the table resets
            // only RowCount.
            std::memset(row.DataIn, 0, sizeof row.DataIn);
            std::memset(row.DataOut, 0, sizeof row.DataOut);
            ++table.RowCount;
        }
    }
    return BuildOutcome::Built;
}

const char* BuildErrorLine(BuildOutcome outcome)
{
    switch (outcome)
    {
    case BuildOutcome::NodeCountTooHigh: return "Config error: Node count too high\n";
    case BuildOutcome::SlaveCountTooHigh: return "Config error: Slave count too high\n";
    default: return "";
    }
}

/*
 * Fills a raw DeviceConfig through chained calls, so that a test can shape a device's report, even
 * one whose counts disagree with its contents.
 */
#include "support/ConfigBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

ConfigBuilder::ConfigBuilder(uint8_t fill)
{
    std::memset(&Config, fill, sizeof Config);
    Config.Header.NodeCount = 0;
}

ConfigBuilder& ConfigBuilder::Node(uint8_t type, const std::vector<SlaveWindow>& slaves)
{
    // Checked before the index moves: a node too many is reported as a test failure and dropped,
    // and nothing is written past the arrays.
    if (NodesAdded >= MaxNodes || slaves.size() > MaxSlavesPerNode)
    {
        ADD_FAILURE() << "a configuration holds at most " << MaxNodes << " nodes of " << MaxSlavesPerNode << " slaves";
        return *this;
    }
    NodeConfig& node = Config.Nodes[NodesAdded++];
    node.NodeType = type;
    node.SlaveCount = static_cast<uint8_t>(slaves.size());
    for (size_t j = 0; j < slaves.size(); ++j)
        SetSlaveWindow(node, static_cast<int>(j), slaves[j]);
    return *this;
}

// Changes only the stored count of the latest node, so it has to follow the Node call it is meant
// for.
ConfigBuilder& ConfigBuilder::ClaimingSlaves(int count)
{
    if (NodesAdded == 0)
        ADD_FAILURE() << "ClaimingSlaves needs a node";
    else
        Config.Nodes[NodesAdded - 1].SlaveCount = static_cast<uint8_t>(count);
    return *this;
}

ConfigBuilder& ConfigBuilder::ClaimingNodes(int count)
{
    ClaimedNodes = count;
    return *this;
}

DeviceConfig ConfigBuilder::Build() const
{
    DeviceConfig config = Config;
    config.Header.NodeCount = static_cast<uint8_t>(ClaimedNodes.value_or(NodesAdded));
    return config;
}

std::vector<SlaveWindow> NumberedSlaves(int count, int firstId, SlaveWindow windows)
{
    // A count of 3 with firstId 5 gives the identifiers 5, 6 and 7.
    std::vector<SlaveWindow> slaves(static_cast<size_t>(count), windows);
    for (int j = 0; j < count; ++j)
        slaves[j].Id = static_cast<uint8_t>(firstId + j);
    return slaves;
}

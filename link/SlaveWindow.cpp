/*
 * Gathers one slave's entries from the node's parallel arrays and writes them back; slave must lie
 * in 0 to 49.
 */
#include "link/SlaveWindow.h"

SlaveWindow SlaveWindowOf(const NodeConfig& node, int slave)
{
    // Order matters here: input precedes output, unlike in NodeConfig.
    return {node.SlaveId[slave], node.InStart[slave], node.InLength[slave], node.OutStart[slave],
            node.OutLength[slave]};
}

void SetSlaveWindow(NodeConfig& node, int slave, const SlaveWindow& window)
{
    node.SlaveId[slave] = window.Id;
    node.InStart[slave] = window.InStart;
    node.InLength[slave] = window.InLength;
    node.OutStart[slave] = window.OutStart;
    node.OutLength[slave] = window.OutLength;
}

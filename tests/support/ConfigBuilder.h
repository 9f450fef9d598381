#pragma once

#include "link/DeviceConfig.h"
#include "link/SlaveWindow.h"

#include <cstdint>
#include <optional>
#include <vector>

/// A device configuration for a test, written node by node as the device would report it.
/// Every byte not written is zero (or the fill byte given), and the header's node count is
/// the number of nodes added unless a test makes the device claim another.
///
///     ConfigBuilder().Node(3, {{1, 0, 2, 2, 1}, {2, 3, 0, 4, 3}}).Node(6, {{17}}).Build()
class ConfigBuilder
{
public:
    explicit ConfigBuilder(uint8_t fill = 0);

    /// Adds the next node: its type code and its slaves; the slave count follows them.
    ConfigBuilder& Node(uint8_t type, const std::vector<SlaveWindow>& slaves = {});
    /// The node added last reports `count` slaves, whatever its list holds.
    ConfigBuilder& ClaimingSlaves(int count);
    /// The header reports `count` nodes, whatever was added.
    ConfigBuilder& ClaimingNodes(int count);

    DeviceConfig Build() const;

private:
    DeviceConfig Config;
    int NodesAdded = 0;
    std::optional<int> ClaimedNodes;
};

/// `count` slaves with the identifiers firstId, firstId + 1, ..., each with the windows of
/// `windows` (whose Id is not used).
std::vector<SlaveWindow> NumberedSlaves(int count, int firstId, SlaveWindow windows = {});

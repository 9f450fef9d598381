#pragma once

#include "link/DeviceConfig.h"

#include <cstdint>

/// One slave as a node record describes it: its identifier and its data-in and data-out
/// windows in the device's data area (addresses 0-based). The simulator's scenarios, its
/// replay, and the tests' configurations and benches all describe slaves with it.
struct SlaveWindow
{
    uint8_t Id = 0;
    uint16_t InStart = 0;
    uint8_t InLength = 0;
    uint16_t OutStart = 0;
    uint8_t OutLength = 0;

    bool operator==(const SlaveWindow& other) const
    {
        return Id == other.Id && InStart == other.InStart && InLength == other.InLength && OutStart == other.OutStart &&
               OutLength == other.OutLength;
    }
};

/// Entry `slave` (0 to MaxSlavesPerNode - 1) of a node record's per-slave arrays.
SlaveWindow SlaveWindowOf(const NodeConfig& node, int slave);

/// Writes entry `slave` (0 to MaxSlavesPerNode - 1) of a node record's per-slave arrays.
void SetSlaveWindow(NodeConfig& node, int slave, const SlaveWindow& window);

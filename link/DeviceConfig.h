#pragma once

#include <cstddef>
#include <cstdint>

/// Node records a configuration holds, and slaves a node may have.
constexpr int MaxNodes = 6;
constexpr int MaxSlavesPerNode = 50;

/// A 16-bit value stored low byte first, as the device sends it. Kept as two bytes so that
/// records stay packed and a value at an odd offset is read without a misaligned load.
struct LittleEndian16
{
    uint8_t Low;
    uint8_t High;

    operator uint16_t() const { return static_cast<uint16_t>(Low | (High << 8)); }
    LittleEndian16& operator=(uint16_t value)
    {
        Low = static_cast<uint8_t>(value & 0xFF);
        High = static_cast<uint8_t>(value >> 8);
        return *this;
    }
};

/// The reply to "get config 0": 13 bytes, of which only the node count is interpreted.
struct ConfigHeader
{
    uint8_t Unused1[4];
    uint8_t NodeCount;
    uint8_t Unused2[8];
};

/// One node's record, 383 bytes exactly as received. Entries 0 to SlaveCount - 1 of the
/// per-slave arrays are meaningful; data addresses are 0-based.
struct NodeConfig
{
    uint8_t NodeType;
    uint8_t Unused1[13];
    uint8_t SlaveCount;
    uint8_t SlaveId[MaxSlavesPerNode];
    LittleEndian16 OutStart[MaxSlavesPerNode];
    uint8_t OutLength[MaxSlavesPerNode];
    LittleEndian16 InStart[MaxSlavesPerNode];
    uint8_t InLength[MaxSlavesPerNode];
    uint8_t Unused2[18];
};

/// The device configuration as read at each connect, byte for byte as received.
struct DeviceConfig
{
    ConfigHeader Header;
    NodeConfig Nodes[MaxNodes];
    uint8_t Trailer[24];
};

static_assert(sizeof(LittleEndian16) == 2 && alignof(LittleEndian16) == 1, "two packed bytes");
static_assert(sizeof(ConfigHeader) == 13, "header record is 13 bytes");
static_assert(offsetof(ConfigHeader, NodeCount) == 4, "node count at byte 4");
static_assert(sizeof(NodeConfig) == 383, "node record is 383 bytes");
static_assert(offsetof(NodeConfig, SlaveCount) == 14, "slave count at byte 14");
static_assert(offsetof(NodeConfig, SlaveId) == 15, "slave identifiers at byte 15");
static_assert(offsetof(NodeConfig, OutStart) == 65, "data-out starts at byte 65");
static_assert(offsetof(NodeConfig, OutLength) == 165, "data-out lengths at byte 165");
static_assert(offsetof(NodeConfig, InStart) == 215, "data-in starts at byte 215");
static_assert(offsetof(NodeConfig, InLength) == 315, "data-in lengths at byte 315");
static_assert(sizeof(DeviceConfig) == 13 + MaxNodes * 383 + 24, "configuration layout is packed");

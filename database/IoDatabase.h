#pragma once

#include "link/DeviceConfig.h"

#include <wx/string.h>

#include <algorithm>
#include <cstdint>

/// Rows the I/O table holds: one per slave of every node.
constexpr int MaxDatabaseRows = MaxNodes * MaxSlavesPerNode;
static_assert(MaxDatabaseRows == 300, "six nodes of fifty slaves");

/// One slave's row: its name, its windows in the device's data area (0-based) and its bytes.
struct DatabaseRow
{
    wxString Label; ///< node type label, a blank and the slave identifier, e.g. "UCE Slave 12"
    uint16_t OutStart = 0;
    uint8_t OutLength = 0;
    uint16_t InStart = 0;
    uint8_t InLength = 0;
    uint8_t DataIn[256] = {};
    uint8_t DataOut[256] = {};
};

/// The I/O table: rows 0 to RowCount - 1 are in use.
struct IoDatabase
{
    DatabaseRow Rows[MaxDatabaseRows];
    int32_t RowCount = 0;

    /// Rows every walk over the table visits: min(RowCount, 300), never negative.
    int RowsInUse() const { return std::clamp<int>(RowCount, 0, MaxDatabaseRows); }
};

#pragma once

#include "database/IoDatabase.h"
#include "link/DeviceConfig.h"

#include <wx/string.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

/// A row's name and windows, for setting up a table by hand.
struct RowSetup
{
    const char* Label;
    uint16_t InStart;
    uint8_t InLength;
    uint16_t OutStart;
    uint8_t OutLength;
};

/// A table on the heap (it is large) holding the given rows, all bytes zero.
inline std::unique_ptr<IoDatabase> TableOf(std::initializer_list<RowSetup> rows)
{
    auto table = std::make_unique<IoDatabase>();
    for (const RowSetup& setup : rows)
    {
        DatabaseRow& row = table->Rows[table->RowCount++];
        row.Label = setup.Label;
        row.InStart = setup.InStart;
        row.InLength = setup.InLength;
        row.OutStart = setup.OutStart;
        row.OutLength = setup.OutLength;
    }
    return table;
}

/// A configuration with every byte zero: no nodes.
inline std::unique_ptr<DeviceConfig> EmptyConfig()
{
    auto config = std::make_unique<DeviceConfig>();
    std::memset(config.get(), 0, sizeof *config);
    return config;
}

/// Sets node `index`'s type and slaves; slave j gets identifier ids[j] and the
/// windows In at 10*j (length 2) and Out at 10*j+5 (length 1).
inline void SetNode(DeviceConfig& config, int index, uint8_t type, std::initializer_list<uint8_t> ids)
{
    NodeConfig& node = config.Nodes[index];
    node.NodeType = type;
    node.SlaveCount = static_cast<uint8_t>(ids.size());
    int j = 0;
    for (uint8_t id : ids)
    {
        node.SlaveId[j] = id;
        node.InStart[j] = static_cast<uint16_t>(10 * j);
        node.InLength[j] = 2;
        node.OutStart[j] = static_cast<uint16_t>(10 * j + 5);
        node.OutLength[j] = 1;
        ++j;
    }
}

inline std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

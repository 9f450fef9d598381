#pragma once

#include "database/IoDatabase.h"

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

inline std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

#pragma once

#include "database/ChangeLog.h"
#include "database/IoDatabase.h"
#include "database/ReceivedTextDecoder.h"
#include "database/TableChanges.h"
#include "link/SlaveWindow.h"

#include <wx/string.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

/// A row's name and windows, for setting up a table by hand.
struct RowSetup
{
    RowSetup(const char* label, uint16_t inStart, uint8_t inLength, uint16_t outStart, uint8_t outLength)
        : Label(label), Window{0, inStart, inLength, outStart, outLength}
    {
    }

    const char* Label;
    SlaveWindow Window;
};

/// A table on the heap (it is large) holding the given rows, all bytes zero.
inline std::unique_ptr<IoDatabase> TableOf(std::initializer_list<RowSetup> rows)
{
    auto table = std::make_unique<IoDatabase>();
    for (const RowSetup& setup : rows)
    {
        DatabaseRow& row = table->Rows[table->RowCount++];
        row.Label = setup.Label;
        row.InStart = setup.Window.InStart;
        row.InLength = setup.Window.InLength;
        row.OutStart = setup.Window.OutStart;
        row.OutLength = setup.Window.OutLength;
    }
    return table;
}

inline std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

// The decoder's calls as the window makes them: the changes rendered to the change lines it
// logs, stamped with `now`.

inline wxString ReceiveAndLog(ReceivedTextDecoder& decoder, IoDatabase& table, const wxString& text, bool lsbOnLeft,
                              const wxDateTime& now, ReceivedTextDecoder::Clock::time_point receivedAt)
{
    TableChanges changes;
    decoder.Receive(table, text, receivedAt, changes);
    return ChangeLines(table, changes, lsbOnLeft, TimeOfDayText(now));
}

inline wxString ReceiveToEndAndLog(ReceivedTextDecoder& decoder, IoDatabase& table, const wxString& text,
                                   bool lsbOnLeft, const wxDateTime& now)
{
    TableChanges changes;
    decoder.ReceiveToEnd(table, text, changes);
    return ChangeLines(table, changes, lsbOnLeft, TimeOfDayText(now));
}

inline wxString ReleaseAndLog(ReceivedTextDecoder& decoder, IoDatabase& table, bool lsbOnLeft, const wxDateTime& now)
{
    TableChanges changes;
    decoder.Release(table, changes);
    return ChangeLines(table, changes, lsbOnLeft, TimeOfDayText(now));
}

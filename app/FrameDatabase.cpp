// The main window's table methods: thin wrappers over the GUI-free table logic that write
// to the bit grid and the log pane.
#include "app/Quorvane_MonitorFrame.h"

#include "database/BitText.h"
#include "database/BitTextRenderer.h"
#include "database/ChangeLog.h"
#include "database/ReceivedTextDecoder.h"
#include "database/TableBuild.h"
#include "database/UpdateList.h"

#include <algorithm>

void Quorvane_MonitorFrame::BuildDatabase()
{
    // One repaint for the whole rebuild instead of one per row.
    wxGridUpdateLocker noRepaint(GridBits);

    // The grid refuses (asserts) a deletion from a grid without rows.
    if (GridBits->GetNumberRows() > 0)
        GridBits->DeleteRows(0, GridBits->GetNumberRows());
    ColumnsFitted = false;

    const BuildOutcome outcome = BuildRows(Config, Database);
    if (outcome != BuildOutcome::Built)
    {
        AppendLog(BuildErrorLine(outcome));
        return;
    }

    const int rows = Database.RowsInUse();
    for (int k = 0; k < rows; ++k)
    {
        GridBits->AppendRows(1);
        GridBits->SetRowLabelValue(k, Database.Rows[k].Label);
    }

    GridBits->SetColLabelSize(wxGRID_AUTOSIZE);
    GridBits->SetRowLabelSize(wxGRID_AUTOSIZE);
    GridBits->SetRowLabelAlignment(wxALIGN_LEFT, wxALIGN_CENTRE);
    RefreshGrid();
}

// Leaves the grid as rewriting every cell and fitting both columns again would, with less
// work: only the cells whose text changed are written (so only they are painted again),
// and the columns are fitted again only when a cell took a text of another size.
void Quorvane_MonitorFrame::RefreshGrid()
{
    bool fitColumns = false;
    const auto write = [&](int row, int col, const wxString& text)
    {
        const wxString shown = GridBits->GetCellValue(row, col);
        if (shown == text)
            return;
        fitColumns = fitColumns || !BitCells->SameSize(shown, text);
        GridBits->SetCellValue(row, col, text);
    };

    // The build gives the grid one row per table row; never write past the grid's rows.
    const int gridRows = GridBits->GetNumberRows();
    const int rows = std::min(Database.RowsInUse(), gridRows);
    wxString text;
    for (int i = 0; i < rows; ++i)
    {
        FormatRowBits(i, false, text);
        write(i, 0, text);
        FormatRowBits(i, true, text);
        write(i, 1, text);
    }
    for (int i = rows; i < gridRows; ++i)
    {
        write(i, 0, wxString());
        write(i, 1, wxString());
    }
    if (fitColumns || !ColumnsFitted)
    {
        wxGridUpdateLocker noRepaint(GridBits);
        GridBits->AutoSizeColumns(false);
        ColumnsFitted = true;
    }
}

bool Quorvane_MonitorFrame::FormatRowBits(int row, bool isOut, wxString& text)
{
    return RowBitText(Database, row, isOut, LsbOnLeft, text);
}

void Quorvane_MonitorFrame::ProcessData(const wxString& text)
{
    // The window's own decoder, the end of the text ending its last line; one time stamp for
    // every line of this text.
    TableChanges changes;
    Decoder.ReceiveToEnd(Database, text, changes);
    ShowChanges(ChangeLines(Database, changes, LsbOnLeft, TimeOfDayText(wxDateTime::Now())));
}

void Quorvane_MonitorFrame::ApplyDataUpdates(const wxString& updateList)
{
    ApplyUpdateList(Database, updateList);
}

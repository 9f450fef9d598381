// The main window's table methods: thin wrappers over the GUI-free table logic that write
// to the bit grid and the log pane.
#include "app/Quorvane_MonitorFrame.h"

#include "database/BitText.h"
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

void Quorvane_MonitorFrame::RefreshGrid()
{
    wxGridUpdateLocker noRepaint(GridBits);
    GridBits->ClearGrid();
    // The build gives the grid one row per table row; never write past the grid's rows.
    const int rows = std::min(Database.RowsInUse(), GridBits->GetNumberRows());
    wxString text;
    for (int i = 0; i < rows; ++i)
    {
        FormatRowBits(i, false, text);
        GridBits->SetCellValue(i, 0, text);
        FormatRowBits(i, true, text);
        GridBits->SetCellValue(i, 1, text);
    }
    GridBits->AutoSizeColumns(false);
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

// Cost of decoding a received text and of redrawing the grid, on a full 300-row table.
// Runs the real main window, so it needs a display (xvfb-run on a headless machine).
#include "BenchTables.h"

#include "GuiTestSupport.h"
#include "database/ChangeLog.h"
#include "database/ReceivedTextDecoder.h"
#include "database/TableBuild.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/evtloop.h>

namespace
{
FrameUnderTest* Frame = nullptr;

/// The frame's table filled from a full configuration, as after a connect.
void LoadFullTable(int windowBytes)
{
    Frame->Configuration() = FullTableConfig(windowBytes);
    Frame->BuildDatabase();
}

void DecodeIntoFullTable(benchmark::State& state)
{
    static IoDatabase table;
    BuildRows(FullTableConfig(4), table);
    const wxString texts[2] = {FullDataText(0x5A), FullDataText(0xA5)};
    ReceivedTextDecoder decoder;
    const wxString timeText = TimeOfDayText(wxDateTime::Now());
    TableChanges changes;
    int which = 0;
    for (auto _ : state)
    {
        changes.Clear();
        decoder.ReceiveToEnd(table, texts[which], changes);
        benchmark::DoNotOptimize(ChangeLines(table, changes, false, timeText));
        which ^= 1;
    }
    state.SetLabel("1,023-character text, 300 rows, no window");
}

void ProcessDataThatChangesNothing(benchmark::State& state)
{
    LoadFullTable(4);
    const wxString text = FullDataText(0);
    for (auto _ : state)
        Frame->ProcessData(text);
    state.SetLabel("1,023-character text, 300 rows, nothing changes");
}

void ProcessDataThatChangesRows(benchmark::State& state)
{
    LoadFullTable(4);
    const wxString texts[2] = {FullDataText(0x5A), FullDataText(0xA5)};
    int which = 0;
    for (auto _ : state)
    {
        Frame->ProcessData(texts[which]);
        which ^= 1;
    }
    state.SetLabel("1,023-character text, 300 rows, ~60 rows change: log lines and grid redraw");
}

void RefreshFullGrid(benchmark::State& state)
{
    LoadFullTable(static_cast<int>(state.range(0)));
    for (auto _ : state)
        Frame->RefreshGrid();
    state.SetLabel("300 rows");
}

BENCHMARK(DecodeIntoFullTable)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessDataThatChangesNothing)->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessDataThatChangesRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(RefreshFullGrid)->Arg(1)->Arg(4)->Arg(32)->ArgName("bytes")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // The benchmark library takes its own options out of the command line first.
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return 1;
    // The window is created and laid out through a real event loop, as in the program.
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    ScratchHome home;
    Frame = new FrameUnderTest();
    Frame->Show();
    Pump(100);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    delete Frame;
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

// The GUI tests run inside the toolkit's real event loop, as the program does: sockets,
// timers and modal dialogs behave differently without one. The first idle moment of the
// main loop runs every test, then ends the loop.
#include "support/ToolkitAssertions.h"

#include <gtest/gtest.h>

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
/// What CTest takes as "skipped".
constexpr int SkippedExitCode = 77;

bool HasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland);
}

class GuiTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        FailTestsOnToolkitAssertions();
        CallAfter(
            [this]
            {
                Result = RUN_ALL_TESTS();
                ExitMainLoop();
            });
        return true;
    }

    int OnRun() override
    {
        wxApp::OnRun();
        return Result;
    }

private:
    int Result = 1;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases needs no window.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!HasDisplay())
    {
        std::fprintf(stderr, "gui_tests opens real windows and needs a display: run it under xvfb-run.\n");
        return SkippedExitCode;
    }
    wxApp::SetInstance(new GuiTestApp());
    return wxEntry(argc, argv);
}

// The GUI tests run inside the toolkit's real event loop, as the program does: sockets,
// timers and modal dialogs behave differently without one. The first idle moment of the
// main loop runs every test, then ends the loop.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/debug.h>

#include <cstdlib>
#include <string>

namespace
{
// A toolkit assertion means our code misused the toolkit: fail the test that did it.
void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion in " << function << ": " << condition << " " << message;
}

class GuiTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        wxSetAssertHandler(FailOnAssert);
        CallAfter([this] {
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
    wxApp::SetInstance(new GuiTestApp());
    return wxEntry(argc, argv);
}

// Tests of the logic that needs no window. The toolkit's base library is initialised
// (sockets need it), but no display is opened and no event loop runs.
#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/init.h>
#include <wx/string.h>

namespace
{
// A toolkit assertion means our code misused the toolkit: fail the test that did it.
void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion in " << function << ": " << condition << " " << message;
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    wxSetAssertHandler(FailOnAssert);
    return RUN_ALL_TESTS();
}

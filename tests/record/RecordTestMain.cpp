// Tests of the recorder. Its logic runs in this process with the toolkit's base library (the
// link needs it), no display and no event loop, as in the recorder itself; the program is
// run as a process of its own where its signals, exit statuses and files are what matter.
#include "support/ToolkitAssertions.h"

#include <gtest/gtest.h>

#include <wx/init.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    // Local time is UTC here, so that the text form's local dates can be written down.
#ifdef _WIN32
    _putenv_s("TZ", "UTC");
    _tzset();
#else
    setenv("TZ", "UTC", 1);
    tzset();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    FailTestsOnToolkitAssertions();
    return RUN_ALL_TESTS();
}

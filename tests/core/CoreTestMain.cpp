// Tests of the logic that needs no window. The toolkit's base library is initialised
// (sockets need it), but no display is opened and no event loop runs.
#include "support/ToolkitAssertions.h"

#include <gtest/gtest.h>

#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer toolkit;
    if (!toolkit.IsOk())
        return 1;
    FailTestsOnToolkitAssertions();
    return RUN_ALL_TESTS();
}

/*
 * Routes wxWidgets assertion failures into GoogleTest as non-fatal failures, reported at the
 * asserting file and line, so the running test carries on afterwards.
 */
#include "support/ToolkitAssertions.h"

#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/string.h>

namespace
{
void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "toolkit assertion in " << function << ": " << condition << " " << message;
}
} // namespace

void FailTestsOnToolkitAssertions()
{
    wxSetAssertHandler(FailOnAssert);
}

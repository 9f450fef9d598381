#pragma once

#include <wx/string.h>

/// The build information: the toolkit's version, the platform and "-Unicode build",
/// for example "wxWidgets 3.2.2-Linux-Unicode build".
wxString BuildInfo();

/// The eight lines of the About box: title, empty line, maker, notice, empty line,
/// version, build time and date, build information (the last without a line break).
wxString AboutText();

#pragma once

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>

/// Stops the fuzz target at once when an invariant does not hold: libFuzzer reports the
/// input as a crash and keeps it. Unlike assert() it stays on in every build type.
#define FUZZ_CHECK(condition)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);                     \
            __builtin_trap();                                                                                          \
        }                                                                                                              \
    } while (false)

/// Marks a target's own checking code: its branches give libFuzzer no coverage to steer by
/// (only the product's code does) and run without the comparison hooks, at full speed.
#define FUZZ_ORACLE __attribute__((no_sanitize("coverage")))

/// A toolkit assertion means our code misused the toolkit: a finding like any other.
inline void TrapOnToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                                const wxString& message)
{
    std::fprintf(stderr, "%s:%d: toolkit assertion in %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                 static_cast<const char*>(function.utf8_str()), static_cast<const char*>(condition.utf8_str()),
                 static_cast<const char*>(message.utf8_str()));
    __builtin_trap();
}

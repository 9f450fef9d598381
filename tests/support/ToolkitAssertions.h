#pragma once

/// From now on a toolkit assertion fails the test that triggered it, where it happened: it
/// means our code misused the toolkit. Every test program's main calls this once the toolkit
/// is set up.
void FailTestsOnToolkitAssertions();

#pragma once

/// When the program was built: "hh:mm:ss" and "Mmm dd yyyy", the same in every text that shows them.
const char* BuildTime();
const char* BuildDate();

/*
 * Returns the preprocessor's stamps, fixed when this source file is compiled.
 */
#include "app/BuildStamp.h"

const char* BuildTime()
{
    return __TIME__;
}

const char* BuildDate()
{
    return __DATE__;
}

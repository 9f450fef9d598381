#include "app/PortText.h"

#include <gtest/gtest.h>

TEST(PortText, ReadsTheNumberLikeTheToolkitAndKeepsSixteenBits)
{
    struct Case
    {
        const char* Text;
        uint16_t Port;
    };
    const Case cases[] = {
        {"23", 23},    {"23x", 23}, {"65559", 23},    {"-1", 65535}, {"  8080", 8080},
        {"+502", 502}, {"0", 0},    {"65535", 65535}, {"65536", 0},  {"2323 ", 2323},
    };
    for (const Case& c : cases)
    {
        uint16_t port = 7;
        EXPECT_TRUE(ParsePortText(c.Text, port)) << c.Text;
        EXPECT_EQ(c.Port, port) << c.Text;
    }
}

TEST(PortText, ANumberBeyondThirtyTwoBitsDependsOnTheSizeOfALong)
{
    // 2^32 + 23 fits Linux's 64-bit long and keeps its low 16 bits; Windows' long has 32
    // bits, so there the text is outside a long and refused like any other.
    uint16_t port = 7;
    if constexpr (sizeof(long) > 4)
    {
        EXPECT_TRUE(ParsePortText("4294967319", port));
        EXPECT_EQ(23, port);
    }
    else
    {
        EXPECT_FALSE(ParsePortText("4294967319", port));
        EXPECT_EQ(7, port);
    }
}

TEST(PortText, RefusesTextWithoutANumberOrOutsideALong)
{
    for (const char* text : {"", "abc", "   ", "-", "+", "x23", "99999999999999999999999"})
    {
        uint16_t port = 7;
        EXPECT_FALSE(ParsePortText(text, port)) << '"' << text << '"';
        EXPECT_EQ(7, port) << "port untouched for " << text;
    }
}

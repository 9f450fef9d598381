// Device text is untrusted: whatever arrives, decoding stays inside each row's windows and
// stores exactly what the well-formed updates in it say.
#include "database/ReceivedTextDecoder.h"
#include "database/UpdateList.h"

#include "TableTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace
{
constexpr uint8_t Guard = 0xA5;

// Each row lists its name, then start and length of its in window and of its out window. Starts
// count from 0 but addresses in the text from 1, so the in window of High covers addresses 65536
// to 65790. The tests decode into this one table and then check the window bytes, the guards
// behind them, or both.
class HostileData : public ::testing::Test
{
protected:
    // Windows at both ends of the address space, one running past 65535, one overlapping.
    std::unique_ptr<IoDatabase> Table = TableOf({
        {"Low", 0, 8, 8, 8},
        {"High", 65535, 255, 65280, 255},
        {"Overlap", 4, 8, 65530, 10},
        {"Empty", 0, 0, 0, 0},
    });

    void SetUp() override
    {
        // Bytes beyond each window carry a guard value that decoding must never touch.
        for (int k = 0; k < Table->RowCount; ++k)
        {
            DatabaseRow& row = Table->Rows[k];
            // The fill starts at the window's length, so Empty is guarded over all 256 bytes and
            // High only at index 255. The window bytes themselves keep their zeros, which later
            // tests count on.
            std::fill(row.DataIn + row.InLength, row.DataIn + 256, Guard);
            std::fill(row.DataOut + row.OutLength, row.DataOut + 256, Guard);
        }
    }

    // Uses a new decoder each time, so only the table carries anything from one text to the next.
    // The reported changes are dropped; the tests look at the stored bytes.
    void Decode(const wxString& text)
    {
        TableChanges changes;
        ReceivedTextDecoder().ReceiveToEnd(*Table, text, changes);
    }

    void ExpectGuardsIntact(const std::string& what) const
    {
        for (int k = 0; k < Table->RowCount; ++k)
        {
            const DatabaseRow& row = Table->Rows[k];
            for (int i = row.InLength; i < 256; ++i)
                ASSERT_EQ(Guard, row.DataIn[i]) << what << ": row " << k << " in byte " << i;
            for (int i = row.OutLength; i < 256; ++i)
                ASSERT_EQ(Guard, row.DataOut[i]) << what << ": row " << k << " out byte " << i;
        }
    }
};
} // namespace

TEST_F(HostileData, RandomCharactersOfAnyValue)
{
    // The fixed seed makes a failing round repeatable. The standard fixes this generator's
    // sequence, and plain remainders keep the texts independent of the library's distributions.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round)
    {
        wxString text;
        const int length = static_cast<int>(random() % 1024);
        for (int i = 0; i < length; ++i)
        {
            // Mostly bytes as the link delivers them, now and then any wide character.
            const unsigned code = (random() % 16 == 0) ? (random() % 0x10FFFF) + 1 : (random() % 255) + 1;
            // The + 1 above keeps the code from being 0. Where wxChar has 16 bits, the cast keeps
            // only the low 16.
            text += static_cast<wxChar>(code);
        }
        Decode(text);
        ExpectGuardsIntact("round " + std::to_string(round));
        // An ASSERT inside ExpectGuardsIntact leaves only that method, so the loop has to stop
        // itself or it would repeat the failure in each later round.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(HostileData, DataLinesBuiltFromTheFormatsPieces)
{
    // The numbers sit on edges: 65536 and 65790 are the first and last in address of High, others
    // lie at the limits of 32-bit integers.
    const char* pieces[] = {"Data in",    "Data out",   "Database changed:",
                            " ",          "  ",         ":",
                            "::",         "-",          "+",
                            "0x",         "0X",         "1",
                            "9",          "65536",      "65790",
                            "99999",      "2147483647", "-2147483648",
                            "4294967296", "FFFFFFFF",   "fF",
                            "\t",         "\r",         "\n",
                            "\r\n",       ",",          "G",
                            "%n",         "%s"};
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round)
    {
        wxString text;
        while (text.length() < 1000)
            text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        // The loop stops at 1000 or more, and the longest piece has 17 characters, so a text
        // reaches at most 999 + 17 = 1016.
        Decode(text.Left(1023));
        ExpectGuardsIntact("round " + std::to_string(round));
        if (HasFatalFailure())
            return;
    }
}

TEST_F(HostileData, HugeNegativeAndMalformedAddressesChangeNothing)
{
    // Address 0 lies just before Low and 65791 just behind High. 4294967297 cut to 32 bits would
    // be 1, inside Low, and would leave a nonzero byte there.
    Decode("Data in 2147483647:1 -2147483648:1 99999999999999:1 -1:1 0:1 -0:1 65791:1 999999999:1 "
           "99999999:1 :1 1: 1:G 1 1:: -:1 +:1 0x1:1\r\n"
           "Data out 4294967297:1 65536:\r\nDatabase changed: 00000000001:7\r\n");
    ExpectGuardsIntact("malformed");
    for (int k = 0; k < Table->RowCount; ++k)
    {
        const DatabaseRow& row = Table->Rows[k];
        for (int i = 0; i < row.InLength; ++i)
            EXPECT_EQ(0, row.DataIn[i]) << "row " << k << " in byte " << i;
        for (int i = 0; i < row.OutLength; ++i)
            EXPECT_EQ(0, row.DataOut[i]) << "row " << k << " out byte " << i;
    }
}

TEST_F(HostileData, WellFormedUpdatesLandExactlyWhereTheirAddressSays)
{
    // A model of the device's data area: address (1-based) to the last value written.
    std::map<int, uint8_t> area;
    // One map serves all three line kinds and both directions: an update lands in each window that
    // covers its address, whatever its line begins with. Map and table both live through all
    // rounds, so each check covers everything sent so far.
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round)
    {
        wxString text;
        while (text.length() < 900)
        {
            text += (round % 3 == 0) ? "Data in " : (round % 3 == 1) ? "Data out " : "Database changed: ";
            const int updates = 1 + static_cast<int>(random() % 40);
            for (int u = 0; u < updates; ++u)
            {
                // Addresses around both ends of the area and beyond; values up to 16 bits.
                const int address =
                    (random() % 2) ? static_cast<int>(random() % 20) - 2 : 65270 + static_cast<int>(random() % 530);
                const unsigned value = random() % 0x10000;
                // The value may have four hex digits, but only its low byte is stored: 1234 leaves
                // 34.
                text += wxString::Format("%d:%X ", address, value);
                // Addresses run from -2 to 17 and from 65270 to 65799. Those below 1 are sent but
                // must store nothing, so the model leaves them out.
                if (address >= 1)
                    area[address] = static_cast<uint8_t>(value);
            }
            text += (random() % 2) ? "\r\n" : "\n";
        }
        Decode(text);

        for (int k = 0; k < Table->RowCount; ++k)
        {
            const DatabaseRow& row = Table->Rows[k];
            for (int i = 0; i < row.InLength; ++i)
            {
                // The + 1 turns the window's 0-based position into an address: the last in byte of
                // High is 65535 + 254 + 1 = 65790. An address never written must still read 0.
                const auto found = area.find(row.InStart + i + 1);
                ASSERT_EQ(found == area.end() ? 0 : found->second, row.DataIn[i]) << "row " << k << " in " << i;
            }
            for (int i = 0; i < row.OutLength; ++i)
            {
                const auto found = area.find(row.OutStart + i + 1);
                ASSERT_EQ(found == area.end() ? 0 : found->second, row.DataOut[i]) << "row " << k << " out " << i;
            }
        }
        ExpectGuardsIntact("round " + std::to_string(round));
    }
}

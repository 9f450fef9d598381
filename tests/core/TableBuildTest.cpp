/*
 * Checks how a device configuration is turned into the rows of the I/O table. The fixture tests
 * put a configuration together with ConfigBuilder, pass it to BuildRows with the fixture's table,
 * and then read back the outcome, the row count, and the rows' labels, windows or data. Where
 * leftovers matter, the table is first filled with old rows, so that anything a build fails to
 * replace shows up. The last test needs no table and compares the log lines of the two refusals.
 */
#include "database/TableBuild.h"
#include "database/NodeTypes.h"

#include "TableTestSupport.h"
#include "support/ConfigBuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
class TableBuild : public ::testing::Test
{
protected:
    DeviceConfig Config = ConfigBuilder().Build();
    // One table serves all builds of a test, so in the tests that loop each build must replace the
    // rows of the build before.
    std::unique_ptr<IoDatabase> Table = std::make_unique<IoDatabase>();

    // Stops at RowCount, so comparing the result with a whole vector checks the number of rows,
    // their order and their labels at once.
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (int k = 0; k < Table->RowCount; ++k)
            labels.push_back(Utf8(Table->Rows[k].Label));
        return labels;
    }

    /// Fills the table as an earlier build with data would have left it.
    void FillWithOldRows()
    {
        // Every row counts as in use, and the two data areas get different non-zero patterns, so a
        // byte that was not cleared also tells which area it came from.
        Table->RowCount = MaxDatabaseRows;
        for (DatabaseRow& row : Table->Rows)
        {
            row.Label = "old";
            std::memset(row.DataIn, 0xAA, sizeof row.DataIn);
            std::memset(row.DataOut, 0x55, sizeof row.DataOut);
        }
    }
};
} // namespace

TEST_F(TableBuild, MakesOneRowPerSlaveOfKnownNodesInOrder)
{
    // Node 1 has a code without a label and is passed over.
    Config = ConfigBuilder().Node(3, {{1}, {2}}).Node(1, {{7}, {8}, {9}, {10}}).Node(6, {{17}}).Build();
    FillWithOldRows();

    EXPECT_EQ(BuildOutcome::Built, BuildRows(Config, *Table));
    // Seven slaves give three rows: type 3 makes two, the four slaves of type 1 make none, and
    // type 6 makes one directly behind them without a gap.
    EXPECT_EQ((std::vector<std::string>{"UCE Master 1", "UCE Master 2", "S2 Slave 17"}), Labels());
    for (int k = 0; k < Table->RowCount; ++k)
    {
        for (int i = 0; i < 256; ++i)
        {
            // ASSERT rather than EXPECT: the first stale byte ends the test instead of reporting
            // up to 512 failures for each row.
            ASSERT_EQ(0, Table->Rows[k].DataIn[i]) << "row " << k << " byte " << i;
            ASSERT_EQ(0, Table->Rows[k].DataOut[i]) << "row " << k << " byte " << i;
        }
    }
    EXPECT_STREQ("", BuildErrorLine(BuildOutcome::Built));
}

TEST_F(TableBuild, CopiesEachSlavesWindowsIncludingTheirExtremes)
{
    // The values of a slave are its id, input start, input length, output start and output length.
    // The second slave's input window begins at 65535 and is 255 long, so it runs past the 16-bit
    // range; the row must still carry both numbers unchanged.
    Config = ConfigBuilder().Node(4, {{0, 0, 2, 5, 1}, {255, 65535, 255, 0x1234, 0}}).Build();

    ASSERT_EQ(BuildOutcome::Built, BuildRows(Config, *Table));
    ASSERT_EQ(2, Table->RowCount);
    EXPECT_EQ("UCE Slave 0", Utf8(Table->Rows[0].Label));
    EXPECT_EQ("UCE Slave 255", Utf8(Table->Rows[1].Label));
    const DatabaseRow& row = Table->Rows[1];
    EXPECT_EQ(65535, row.InStart);
    EXPECT_EQ(255, row.InLength);
    EXPECT_EQ(0x1234, row.OutStart);
    EXPECT_EQ(0, row.OutLength);
    EXPECT_EQ(0, Table->Rows[0].InStart);
    EXPECT_EQ(2, Table->Rows[0].InLength);
    EXPECT_EQ(5, Table->Rows[0].OutStart);
    EXPECT_EQ(1, Table->Rows[0].OutLength);
}

TEST_F(TableBuild, EveryNodeTypeCodeHasItsLabelOrNone)
{
    const std::map<int, std::string> labels = {
        {2, "IO Master"},      {3, "UCE Master"},    {4, "UCE Slave"},   {5, "S2 Master"},   {6, "S2 Slave"},
        {7, "Genisys Master"}, {8, "Genisys Slave"}, {9, "Host Master"}, {10, "Host Slave"},
    };
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int code = 0; code <= 255; ++code)
    {
        const char* const label = NodeTypeLabel(static_cast<uint8_t>(code));
        const auto known = labels.find(code);
        if (known == labels.end())
            EXPECT_EQ(nullptr, label) << "code " << code;
        else
            EXPECT_STREQ(known->second.c_str(), label) << "code " << code;
    }

    // The codes just outside the labelled range 2 to 10, and the two ends of the byte range.
    for (uint8_t code : {0, 1, 11, 255})
    {
        // The unlabelled node comes first, so its three slaves must not push the known node's row
        // away from the start of the table.
        Config = ConfigBuilder().Node(code, {{1}, {2}, {3}}).Node(10, {{4}}).Build();
        EXPECT_EQ(BuildOutcome::Built, BuildRows(Config, *Table)) << int(code);
        EXPECT_EQ(std::vector<std::string>{"Host Slave 4"}, Labels()) << int(code);
    }
}

TEST_F(TableBuild, FillsTheWholeTableWithSixFullNodes)
{
    // The nodes get the type codes 2 to 7, one each, so a label shows which node a row came from.
    ConfigBuilder sixFullNodes;
    for (int i = 0; i < MaxNodes; ++i)
        sixFullNodes.Node(static_cast<uint8_t>(2 + i), NumberedSlaves(50, 1));
    Config = sixFullNodes.Build();
    ASSERT_EQ(BuildOutcome::Built, BuildRows(Config, *Table));
    ASSERT_EQ(300, Table->RowCount);
    EXPECT_EQ("IO Master 1", Utf8(Table->Rows[0].Label));
    // Row 50 is the first slave of the second node (type 3); row 299 = 5 * 50 + 49 is the last
    // slave of the sixth (type 7).
    EXPECT_EQ("UCE Master 1", Utf8(Table->Rows[50].Label));
    EXPECT_EQ("Genisys Master 50", Utf8(Table->Rows[299].Label));
}

TEST_F(TableBuild, RefusesTooManyNodesOrSlavesWithAnEmptyTable)
{
    struct Case
    {
        const char* Name;
        // The count the header claims; the records behind it are the same MaxNodes nodes in each
        // case.
        int NodeCount;
        int Node;         ///< node whose slave count is set, -1 for none
        uint8_t NodeType; ///< that node's type code
        int SlaveCount;
        BuildOutcome Outcome;
        // Rows expected after the build: "fifty slaves" gives 2 + 50 + 2 = 54 and "no slaves"
        // gives 2 + 0 + 2 = 4. The count of 51 is refused even on type 11, which would make no
        // rows.
        int Rows;
    };
    // Nodes other than the one named are UCE Slaves with two slaves each.
    const Case cases[] = {
        {"no nodes", 0, -1, 0, 0, BuildOutcome::Built, 0},
        {"six nodes", 6, -1, 0, 0, BuildOutcome::Built, 12},
        {"seven nodes", 7, -1, 0, 0, BuildOutcome::NodeCountTooHigh, 0},
        {"255 nodes", 255, -1, 0, 0, BuildOutcome::NodeCountTooHigh, 0},
        {"fifty slaves", 3, 1, 4, 50, BuildOutcome::Built, 54},
        {"no slaves", 3, 1, 4, 0, BuildOutcome::Built, 4},
        {"51 on an unknown node", 3, 1, 11, 51, BuildOutcome::SlaveCountTooHigh, 0},
        {"51 on the last node", 3, 2, 4, 51, BuildOutcome::SlaveCountTooHigh, 0},
        {"255 on the first node", 3, 0, 4, 255, BuildOutcome::SlaveCountTooHigh, 0},
    };
    for (const Case& c : cases)
    {
        ConfigBuilder config;
        for (int i = 0; i < MaxNodes; ++i)
        {
            if (i == c.Node)
                config.Node(c.NodeType, {{1}, {2}}).ClaimingSlaves(c.SlaveCount);
            else
                config.Node(4, {{1}, {2}});
        }
        Config = config.ClaimingNodes(c.NodeCount).Build();
        // Filled again for each case, so an expected count of 0 can only come from the build
        // itself and not from an already empty table.
        FillWithOldRows();

        EXPECT_EQ(c.Outcome, BuildRows(Config, *Table)) << c.Name;
        EXPECT_EQ(c.Rows, Table->RowCount) << c.Name;
    }
}

TEST(TableBuildErrors, LogLinesOfRefusedConfigurations)
{
    EXPECT_STREQ("Config error: Node count too high\n", BuildErrorLine(BuildOutcome::NodeCountTooHigh));
    EXPECT_STREQ("Config error: Slave count too high\n", BuildErrorLine(BuildOutcome::SlaveCountTooHigh));
}

// What the recorder holds for the broker, without a broker: the outbox between the recorder
// and the broker link (order, sessions, the bound), the topic tree, and the publisher that
// turns the recording's events into retained values and change messages.
#include "RecordTestSupport.h"

#include "BrokerOutbox.h"
#include "BrokerPublisher.h"
#include "BrokerTopics.h"

#include "database/TableBuild.h"

#include <gtest/gtest.h>

namespace
{
/// Everything the outbox gives out now, in order, each acknowledged at once: "level=payload"
/// for a retained value, "#seq" for a change.
std::vector<std::string> Drain(BrokerOutbox& outbox)
{
    std::vector<std::string> given;
    BrokerOutbox::Message message;
    // Acknowledging inside the loop keeps at most one of the messages taken here in flight, so the
    // limit of 1000 never ends the loop early; it ends when nothing is left to give.
    while (outbox.Next(message, 1000))
    {
        given.push_back(message.Retained ? message.Level + "=" + message.Payload : "#" + std::to_string(message.Seq));
        outbox.Acknowledged(message);
    }
    return given;
}

// The expected side of a comparison with Drain, in the same "#seq" form: {1, 3} becomes "#1",
// "#3".
std::vector<std::string> Changes(std::initializer_list<int> seqs)
{
    std::vector<std::string> given;
    for (const int seq : seqs)
        given.push_back("#" + std::to_string(seq));
    return given;
}
} // namespace

TEST(BrokerOutbox, ChangesGoOutInOrderAndThoseNotAcknowledgedGoFirstInTheNextSession)
{
    BrokerOutbox outbox(100);
    for (int seq = 1; seq <= 5; ++seq)
        outbox.AddChange(seq, "change " + std::to_string(seq));
    BrokerOutbox::Message first;
    BrokerOutbox::Message second;
    BrokerOutbox::Message third;
    // Three of the five changes are taken without an acknowledgement, which leaves 4 and 5 waiting
    // and the limit of 10 unreached.
    ASSERT_TRUE(outbox.Next(first, 10));
    ASSERT_TRUE(outbox.Next(second, 10));
    ASSERT_TRUE(outbox.Next(third, 10));
    EXPECT_EQ("change 1", first.Payload);
    EXPECT_FALSE(first.Retained);
    outbox.Acknowledged(second); // acknowledgements may come in any order

    // The session is lost with 1 and 3 unacknowledged: they go again, before 4 and 5.
    outbox.Restart();
    EXPECT_EQ(Changes({1, 3, 4, 5}), Drain(outbox));
    // Changes() falls to zero only after the resent changes have been acknowledged too, which
    // Drain does as it goes.
    EXPECT_EQ(0u, outbox.Changes());
}

TEST(BrokerOutbox, ARetainedTopicGoesOutOnceWithItsNewestValueAndAgainInEveryNewSession)
{
    BrokerOutbox outbox(100);
    outbox.Retain("link", "up");
    outbox.Retain("rows/0/in", "a");
    outbox.Retain("link", "down");
    outbox.AddChange(1, "change");
    EXPECT_EQ((std::vector<std::string>{"#1", "link=down", "rows/0/in=a"}), Drain(outbox))
        << "the changes first, then each retained value once, with its newest value";
    // Within one session a retained value that has been sent is not offered again until it is set
    // anew.
    EXPECT_TRUE(Drain(outbox).empty());

    // A new session puts the broker's state right before it works off the changes waiting.
    outbox.AddChange(2, "change");
    outbox.AddChange(3, "change");
    outbox.Restart();
    // Set after the restart but before anything is taken, this value still goes out ahead of
    // changes 2 and 3.
    outbox.Retain("rows/1/out", "b");
    EXPECT_EQ((std::vector<std::string>{"link=down", "rows/0/in=a", "rows/1/out=b", "#2", "#3"}), Drain(outbox));
}

TEST(BrokerOutbox, ARetainedValueWaitsBehindChangesNoLongerThanItsPatience)
{
    auto now = BrokerOutbox::Clock::time_point{};
    // The outbox reads the time through this reference, so time passes only where the test adds to
    // now and the wait can be checked to the millisecond.
    BrokerOutbox outbox(100, [&now] { return now; });
    long long seq = 0;
    BrokerOutbox::Message message;
    // Each call adds a change before it asks, so a change is always there to compete with the
    // retained value. It returns the level of a retained value or "#" for a change, and leaves the
    // message itself in message for the payload check.
    const auto next = [&]
    {
        outbox.AddChange(++seq, "change"); // changes never stop coming
        EXPECT_TRUE(outbox.Next(message, 1000));
        outbox.Acknowledged(message);
        return message.Retained ? message.Level : "#";
    };
    outbox.AddChange(++seq, "change");
    outbox.Retain("rows/4/in", "a");
    // One millisecond short of the patience the change still wins; the further millisecond below
    // reaches it exactly, and that is enough for the retained value to go first.
    now += BrokerOutbox::RetainedPatience - std::chrono::milliseconds(1);
    EXPECT_EQ("#", next());
    outbox.Retain("rows/4/in", "b");
    EXPECT_EQ("#", next()) << "a newer value does not restart the wait";
    now += std::chrono::milliseconds(1);
    EXPECT_EQ("rows/4/in", next());
    EXPECT_EQ("b", message.Payload);
    // The value has had its turn, so the changes that piled up go on as before.
    EXPECT_EQ("#", next());
}

TEST(BrokerOutbox, PastTheBoundTheOldestWaitingChangesAreDroppedAndCounted)
{
    // With room for three, adding 4 pushes out 1 and adding 5 pushes out 2, so two are counted and
    // 3, 4 and 5 remain.
    BrokerOutbox outbox(3);
    for (int seq = 1; seq <= 5; ++seq)
        outbox.AddChange(seq, "change");
    EXPECT_EQ(2, outbox.TakeDropped());
    EXPECT_EQ(0, outbox.TakeDropped()) << "counted once";
    EXPECT_EQ(Changes({3, 4, 5}), Drain(outbox));

    // Everything the bound holds is with the broker: a new change has no older one to push out.
    BrokerOutbox full(2);
    full.AddChange(1, "change");
    full.AddChange(2, "change");
    BrokerOutbox::Message inFlight;
    ASSERT_TRUE(full.Next(inFlight, 10));
    ASSERT_TRUE(full.Next(inFlight, 10));
    // Changes 1 and 2 are in flight and keep their places, so change 3 is itself the one dropped
    // and counted. The restart then offers 1 and 2 again, without 3.
    full.AddChange(3, "change");
    EXPECT_EQ(1, full.TakeDropped());
    full.Restart();
    EXPECT_EQ(Changes({1, 2}), Drain(full));
}

TEST(BrokerOutbox, NoMoreThanTheLimitIsInFlight)
{
    BrokerOutbox outbox(100);
    outbox.Retain("link", "up");
    outbox.Restart(); // the retained value first
    for (int seq = 1; seq <= 3; ++seq)
        outbox.AddChange(seq, "change");
    BrokerOutbox::Message retained;
    BrokerOutbox::Message change;
    // One retained value and one change together fill the limit of 2, so both kinds count towards
    // it. Acknowledging the retained value frees one place, which change 2 takes.
    ASSERT_TRUE(outbox.Next(retained, 2));
    ASSERT_TRUE(outbox.Next(change, 2));
    EXPECT_TRUE(retained.Retained);
    BrokerOutbox::Message held;
    EXPECT_FALSE(outbox.Next(held, 2));
    outbox.Acknowledged(retained);
    ASSERT_TRUE(outbox.Next(held, 2));
    EXPECT_EQ(2, held.Seq);
}

TEST(BrokerTopics, APrefixIsLevelsOfTextWithoutWildcards)
{
    // The third prefix is valid UTF-8; its "e" is written \x65 because a hex escape takes in every
    // hex digit after it and would otherwise swallow the letter. In the last two, 0xFF never
    // occurs in UTF-8 and 0xC0 0xAF is a two-byte form of "/", which UTF-8 forbids.
    const struct
    {
        const char* Prefix;
        bool Safe;
    } rows[] = {
        {"quorvane/127.0.0.1_23", true},
        {"plant/hall 2/line-1", true},
        {"anlage/\xc3\xa4u\xc3\x9f\x65re", true},
        {"single", true},
        {"", false},
        {"/plant", false},
        {"plant/", false},
        {"plant//line", false},
        {"plant/+/io", false},
        {"plant/#", false},
        {"plant#1", false},
        {"$SYS/plant", false},
        {"bad\xff/utf8", false},
        {"\xc0\xaf/overlong", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.Safe, IsSafeTopicPrefix(row.Prefix)) << row.Prefix;
    // The length of 10 is given because a plain literal would stop at the nul and test only "nul".
    EXPECT_FALSE(IsSafeTopicPrefix(std::string("nul\0inside", 10)));
    // An MQTT topic is at most 65,535 bytes long, so 70,000 plain letters fail on length alone.
    EXPECT_FALSE(IsSafeTopicPrefix(std::string(70000, 'a')));
    EXPECT_EQ("quorvane/plc-7.plant_2323", DefaultTopicPrefix("PLC-7.Plant", 2323));
    EXPECT_TRUE(IsSafeTopicPrefix(DefaultTopicPrefix("192.168.1.1", 23)));
}

namespace
{
class BrokerPublishing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Slave 1 has 2 bytes in at 0 and 1 out at 2; slave 2 has 1 in at 3 and 1 out at 4. Fields
        // not set here, such as InStart[0], stay zero because Config is value-initialised.
        Config.Header.NodeCount = 1;
        NodeConfig& node = Config.Nodes[0];
        node.NodeType = 4;
        node.SlaveCount = 2;
        node.SlaveId[0] = 1;
        node.SlaveId[1] = 2;
        node.InLength[0] = 2;
        node.OutStart[0] = 2;
        node.OutLength[0] = 1;
        node.InStart[1] = 3;
        node.InLength[1] = 1;
        node.OutStart[1] = 4;
        node.OutLength[1] = 1;
        Table = std::make_unique<IoDatabase>();
        ASSERT_EQ(BuildOutcome::Built, BuildRows(Config, *Table));
    }

    /// Publishes the event as the writer hands it on: with its record.
    void Publish(RecordEvent event, long long change = 0)
    {
        // The event is a copy, so the caller's stays as it was. It points at the fixture's own
        // table, configuration and labels, and a test that changes those must do so before it
        // publishes.
        event.Stamp = {TestWallStart(), {}};
        event.Table = Table.get();
        event.Config = &Config;
        event.Labels = &Labels;
        Publisher.Publish(event, RecordOf(event), change);
    }

    RecordEvent Of(RecordKind kind)
    {
        RecordEvent event;
        event.Kind = kind;
        return event;
    }

    /// What the outbox gives out now, retained values by level, changes by number.
    std::map<std::string, std::string> Given()
    {
        // A map loses the order and keeps one payload per key, so these tests check what is sent,
        // not when. Taking everything also means the next call returns only what was published
        // since.
        std::map<std::string, std::string> given;
        BrokerOutbox::Message message;
        while (Outbox.Next(message, 1000))
        {
            given[message.Retained ? message.Level : "#" + std::to_string(message.Seq)] = message.Payload;
            Outbox.Acknowledged(message);
        }
        return given;
    }

    DeviceConfig Config{};
    std::unique_ptr<IoDatabase> Table;
    std::vector<std::string> Labels = {"UCE Slave 1", "UCE Slave 2"};
    // The outbox must be declared before the publisher, whose initialiser takes it.
    BrokerOutbox Outbox{100};
    BrokerPublisher Publisher{Outbox, "2026-12-16T09:18:15.123Z"};
};
} // namespace

TEST_F(BrokerPublishing, AConfigurationSetsTheTableAndEveryRowsValueAndTheLinkFollowsItsEdges)
{
    Publish(Of(RecordKind::Connected));
    Publish(Of(RecordKind::Configuration));
    std::map<std::string, std::string> given = Given();
    EXPECT_EQ("up", Json::parse(given.at("link")).at("link"));
    EXPECT_EQ("2026-12-16T09:18:15.123Z", Json::parse(given.at("link")).at("time"));
    EXPECT_EQ("configuration", Json::parse(given.at("config")).at("type"));
    EXPECT_EQ((Json{{"time", "2026-12-16T09:18:15.123Z"},
                    {"row", 0},
                    {"label", "UCE Slave 1"},
                    {"dir", "in"},
                    {"hex", "0000"},
                    {"bits", "00000000 00000000"}}),
              Json::parse(given.at("rows/0/in")));
    EXPECT_EQ(1u, given.count("rows/1/out"));
    // One link value, one config value, and in and out for each of two rows: 1 + 1 + 2 * 2 = 6.
    EXPECT_EQ(6u, given.size()) << "the link, the table and two rows each way";

    Publish(Of(RecordKind::Disconnected));
    // The earlier "up" was already taken, so at() would throw if the disconnect had published no
    // link value of its own.
    EXPECT_EQ("down", Json::parse(Given().at("link")).at("link"));
    Publish(Of(RecordKind::Connected));
    Publish(Of(RecordKind::ConfigFailed));
    EXPECT_EQ("down", Json::parse(Given().at("link")).at("link")) << "a refused configuration closes the link";
}

TEST_F(BrokerPublishing, ATableWithFewerRowsRemovesTheValuesOfTheRowsThatAreGone)
{
    Publish(Of(RecordKind::Configuration));
    // The first table's values are taken and discarded, so what is checked below comes from the
    // second configuration alone.
    Given();
    Config.Nodes[0].SlaveCount = 1;
    // The labels are shortened along with the slave count, to keep one label for each row of the
    // rebuilt table.
    Labels.pop_back();
    ASSERT_EQ(BuildOutcome::Built, BuildRows(Config, *Table));
    Publish(Of(RecordKind::Configuration));
    const std::map<std::string, std::string> given = Given();
    // An empty retained payload is how MQTT deletes a topic's stored value. Using at() tells that
    // apart from a topic for which nothing was sent.
    EXPECT_EQ("", given.at("rows/1/in"));
    EXPECT_EQ("", given.at("rows/1/out"));
    EXPECT_NE("", given.at("rows/0/in"));
}

TEST_F(BrokerPublishing, AChangeIsAMessageAndTheRowsNewValueWhateverItsLabelHolds)
{
    // Labels go into payloads only: no label can add a level or a wildcard to the tree.
    const std::string label = std::string("Slave /+/#\0\"x\"", 14);
    RecordEvent change = Of(RecordKind::Change);
    // Row and direction alone choose the topic: row 1 and out give "rows/1/out".
    change.Row = 1;
    change.IsOut = true;
    change.Label = label;
    change.Bits = "10000001";
    change.Hex = "81";
    change.OffsetMs = 4321;
    Publish(change, 7);
    const std::map<std::string, std::string> given = Given();
    // No link or configuration event was published here, so the change message and its row's value
    // are all there is.
    ASSERT_EQ(2u, given.size());
    ASSERT_EQ(1u, given.count("#7"));
    ASSERT_EQ(1u, given.count("rows/1/out"));
    const Json message = Json::parse(given.at("#7"));
    // The label has to come back from the JSON whole, with its nul and its quotes.
    EXPECT_EQ(label, message.at("label"));
    EXPECT_EQ(7, message.at("seq"));
    EXPECT_EQ("2026-12-16T09:18:15.123Z", message.at("started"));
    EXPECT_EQ(4321, message.at("ms"));
    EXPECT_EQ("change", message.at("type"));
    const Json row = Json::parse(given.at("rows/1/out"));
    EXPECT_EQ(label, row.at("label"));
    EXPECT_EQ("81", row.at("hex"));
    EXPECT_EQ("out", row.at("dir"));
}

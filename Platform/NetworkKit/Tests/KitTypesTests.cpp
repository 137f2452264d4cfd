// Addresses, GUIDs, the kit-raised numbers, name lookup, the replaceable
// wall clock and the database table encoding.
#include <gtest/gtest.h>

#include <string>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/GetTime.h"
#include "Platform/NetworkKit/LightweightDatabase.h"
#include "Platform/NetworkKit/RakNetTypes.h"
#include "Platform/NetworkKit/SocketLayer.h"

using namespace RakNet;

TEST(KitTypes, AddressTextAndEquality)
{
    const SystemAddress a = SystemAddress::FromHostOrder(0x0A000102, 10746);
    EXPECT_EQ(a.ToString(), "10.0.1.2:10746");
    EXPECT_EQ(a.ToString(false), "10.0.1.2");
    SystemAddress b = a;
    // Equality compares IP and port only. The index may differ between two copies of the same
    // address, as it does here.
    b.systemIndex = 9;
    EXPECT_EQ(a, b);
    b.port = 10747;
    EXPECT_NE(a, b);
    EXPECT_EQ(kUnassignedSystemAddress.ToString(), "255.255.255.255:65535");

    const struct
    {
        const char* text;
        bool ok;
        const char* dotted;
    } cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"localhost", true, "127.0.0.1"},
        {"192.168.0.200", true, "192.168.0.200"},
        {"", false, "1.2.3.4"},
        {"300.1.1.1.", false, "1.2.3.4"},
    };
    for (const auto& c : cases)
    {
        SystemAddress address = SystemAddress::FromHostOrder(0x01020304, 5);
        EXPECT_EQ(address.SetBinaryAddress(c.text), c.ok) << c.text;
        EXPECT_EQ(address.ToString(false), c.dotted) << c.text;
        // The port must survive both outcomes, because the text carries an IP and nothing else.
        EXPECT_EQ(address.port, 5) << c.text;
        // The same inputs go through the socket layer's lookup, which must accept and refuse the
        // same texts and leave its output alone on failure.
        std::string ip = "unchanged";
        EXPECT_EQ(SocketLayer::DomainNameToIP(c.text, ip), c.ok) << c.text;
        EXPECT_EQ(ip, c.ok ? c.dotted : "unchanged") << c.text;
    }

    RakNetGUID guid;
    // The largest 64-bit value, which would print as -1 if it were formatted as signed.
    guid.g = 18446744073709551615ull;
    EXPECT_EQ(guid.ToString(), "18446744073709551615");
}

TEST(KitTypes, KitRaisedNumbers)
{
    std::string raised;
    // Walks all 256 possible first bytes and collects the accepted ones into one string, so a
    // mismatch shows the whole set. Widening or narrowing the set by one number fails here.
    for (int n = 0; n < 256; ++n)
        if (IsKitRaisedMessage(static_cast<unsigned char>(n)))
            raised += std::to_string(n) + " ";
    EXPECT_EQ(raised, "14 15 16 17 18 19 20 21 22 23 26 28 69 70 71 72 73 74 108 ");
}

namespace
{
int32_t FixedSeconds()
{
    return 1234567;
}
} // namespace

TEST(KitTypes, WallClockCanBeReplaced)
{
    const int32_t before = GetWallClockSeconds();
    EXPECT_GT(before, 1600000000);
    // The setter returns the source it replaces. Null stands for the built-in clock, both in what
    // is returned here and when passed in below.
    EXPECT_EQ(SetWallClockSource(&FixedSeconds), nullptr);
    EXPECT_EQ(GetWallClockSeconds(), 1234567);
    // The source outlives the test because it is not tied to an object, so it has to be put back
    // before the test ends.
    EXPECT_EQ(SetWallClockSource(nullptr), &FixedSeconds);
    EXPECT_GE(GetWallClockSeconds(), before);
}

TEST(KitTypes, DatabaseTablesDecodeOnlyWithinTheirBytes)
{
    DatabaseTable table;
    table.columns = {{"n", DatabaseCell::kNumeric}, {"s", DatabaseCell::kString}, {"b", DatabaseCell::kBinary}};
    DatabaseRow row;
    row.rowID = 7;
    row.cells.resize(3);
    row.cells[0].Set(2.5);
    row.cells[1].Set(std::string("name"));
    // The explicit length carries the zero byte in the middle. Treating the cell as a C string
    // would keep one byte of the three.
    row.cells[2].Set("\x01\x00\x02", 3);
    table.rows.push_back(row);
    row.rowID = 8;
    // The row is reused with one cell emptied, so the second row must carry the empty state and
    // not the text left from the first.
    row.cells[1].Clear();
    table.rows.push_back(row);
    BitStream out;
    TableSerializer::SerializeTable(table, out);
    const std::vector<unsigned char> bytes(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());

    DatabaseTable back;
    ASSERT_TRUE(TableSerializer::DeserializeTable(bytes.data(), static_cast<uint32_t>(bytes.size()), back));
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.columns[1].name, "s");
    EXPECT_EQ(back.rows[0].rowID, 7u);
    EXPECT_EQ(back.rows[0].cells[0].number, 2.5);
    EXPECT_EQ(back.rows[0].cells[1].text, "name");
    EXPECT_EQ(back.rows[0].cells[2].bytes, (std::vector<unsigned char>{1, 0, 2}));
    EXPECT_TRUE(back.rows[1].cells[1].isEmpty);

    // Every cut is refused whole, leaving an empty table.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        // A new table for each length, so a leftover from a previous attempt cannot hide or cause
        // a failure.
        DatabaseTable cut;
        EXPECT_FALSE(TableSerializer::DeserializeTable(bytes.data(), static_cast<uint32_t>(length), cut)) << length;
        EXPECT_TRUE(cut.rows.empty() && cut.columns.empty()) << length;
    }
    // Counts beyond what the bytes can hold are refused before anything is made.
    const std::vector<std::vector<unsigned char>> claims = {
        {0xFF, 0xFF, 0x00, 0x01, 'x', 0},                // 65535 columns
        {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},            // 4 billion rows
        {0x00, 0x01, 0x00, 0x01, 'x', 2, 0, 0, 0, 1, 0, 0, 0, 1, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, // a huge binary cell
        {0x00, 0x01, 0x00, 0x01, 'x', 9, 0, 0, 0, 0}, // an unknown column type
    };
    // The claims are at most 19 bytes long. The last one is complete and announces zero rows, so
    // the unknown type alone must be enough to refuse it, even with no cell of that type to
    // decode.
    for (const std::vector<unsigned char>& claim : claims)
    {
        DatabaseTable refused;
        EXPECT_FALSE(TableSerializer::DeserializeTable(claim.data(), static_cast<uint32_t>(claim.size()), refused));
    }
}

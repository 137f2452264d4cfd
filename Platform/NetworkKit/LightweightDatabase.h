#pragma once
// The kit's lightweight database: cells and tables, their encoding
// (TableSerializer) and the client plug-in that writes row updates, row
// removals and table queries to a database server.
//
// Encoding of a table (big-endian, strings through the kit's string codec):
//   u16 column count; per column: name (string, at most 64 bytes), u8 type
//   u32 row count; per row: u32 row ID, then per column one bit "cell set",
//   and when set the value by the column's type:
//     numeric (0): a 64-bit double (its IEEE bits)
//     string  (1): a string (at most 4096 bytes)
//     binary  (2): u32 size, then that many bytes
// Every count is checked against the bytes left before anything is made: a
// table that does not decode is refused whole.
//
// Requests of the client (each a message number, then the fields in order):
//   75 query:  the protocol marker (3 bytes), table name (at most 32 bytes),
//              password bit [password], u8 column count [names], u8 filter
//              count, u8 row-ID count [u32 row IDs]
//   76 update: the protocol marker, table name, password bit [password], u8
//              update mode, row-ID bit [u32 row ID], u8 cell count, cells
//   77 remove: table name, password bit [password], u32 row ID
// A cell in a request: column name (string), u8 type, then the value as above.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/NetworkKit/RakNetTypes.h"
#include "Platform/NetworkKit/RakPeerInterface.h"

namespace RakNet
{
class BitStream;

enum DatabaseMessage : unsigned char
{
    kMsgDatabaseQuery = 75,
    kMsgDatabaseUpdateRow = 76,
    kMsgDatabaseRemoveRow = 77,
    kMsgDatabaseQueryReply = 78,
    kMsgDatabaseUnknownTable = 79,
    kMsgDatabaseIncorrectPassword = 80,
};

enum
{
    kMaximumTableNameLength = 32,
    kMaximumColumnNameLength = 64,
    kMaximumCellStringLength = 4096,
};

struct DatabaseCell
{
    enum Type : uint8_t
    {
        kNumeric = 0,
        kString = 1,
        kBinary = 2,
    };
    bool isEmpty = true;
    Type type = kNumeric;
    double number = 0.0;
    std::string text;
    std::vector<unsigned char> bytes;

    void Clear() { *this = DatabaseCell(); }
    void Set(double value);
    void Set(const std::string& value);
    void Set(const void* data, uint32_t size);
};

// A cell of a request, with its column's name.
struct DatabaseCellUpdate
{
    std::string columnName;
    DatabaseCell cell;
};

struct DatabaseRow
{
    uint32_t rowID = 0;
    std::vector<DatabaseCell> cells;
};

struct DatabaseTable
{
    struct Column
    {
        std::string name;
        DatabaseCell::Type type = DatabaseCell::kNumeric;
    };
    std::vector<Column> columns;
    std::vector<DatabaseRow> rows;
};

class TableSerializer
{
public:
    static void SerializeTable(const DatabaseTable& table, BitStream& out);
    // False (and the table empty) when the bytes are no whole table.
    static bool DeserializeTable(const unsigned char* data, uint32_t length, DatabaseTable& out);
    static bool DeserializeTable(BitStream& in, DatabaseTable& out);
    // One cell's value as requests carry it (name and type written by the caller).
    static void WriteCellValue(const DatabaseCell& cell, BitStream& out);
    static bool ReadCellValue(DatabaseCell::Type type, BitStream& in, DatabaseCell& out);
};

// The marker of the database protocol's version, sent ahead of queries and updates.
extern const unsigned char kDatabaseProtocolMarker[3];

class LightweightDatabaseClient : public KitPlugin
{
public:
    PluginReceiveResult OnReceive(Packet*) override { return kPluginContinue; }

    // Each sends its request to the server (high priority, reliable ordered,
    // channel 0); false when not attached or not sent.
    bool QueryTable(const char* tableName, const char* password, const char** columnNames, uint8_t columnCount,
                    const uint32_t* rowIDs, uint8_t rowIDCount, const SystemAddress& server);
    bool UpdateRow(const char* tableName, const char* password, uint8_t updateMode, bool hasRowID, uint32_t rowID,
                   const DatabaseCellUpdate* cells, uint8_t cellCount, const SystemAddress& server);
    bool RemoveRow(const char* tableName, const char* password, uint32_t rowID, const SystemAddress& server);

private:
    bool SendRequest(const BitStream& request, const SystemAddress& server);
};

} // namespace RakNet

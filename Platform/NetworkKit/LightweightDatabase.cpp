/*
 * Encodes tables and cells into bit streams, decodes tables back, and builds the client's three
 * requests from the same string and cell helpers. A cell value does not carry its own type, so the
 * reader must know it beforehand: from the column in a table, from a type byte in a request.
 * Decoding fills a local table and hands it over only after the last row, so a failure part-way
 * leaves the caller with an empty one. Requests are written field by field in a fixed order and
 * leave through SendRequest.
 */
#include "Platform/NetworkKit/LightweightDatabase.h"

#include <cstring>

#include "Platform/NetworkKit/BitStream.h"
#include "Platform/NetworkKit/StringCompressor.h"

namespace RakNet
{

const unsigned char kDatabaseProtocolMarker[3] = {2, 0, 0};

namespace
{
// The fewest bits a column, a row header and a string can take.
const size_t kMinimumColumnBits = 16 + 8;
// Covers the row ID alone. The "cell set" bits, one per column, are added where the row count is
// checked.
const size_t kMinimumRowBits = 32;

void WriteString(const std::string& text, int limit, BitStream& out)
{
    // The codec gets one more than the byte limit, here and in ReadString alike: a table name
    // limit of 32 is passed as 33.
    StringCompressor::Instance()->EncodeString(text, limit + 1, &out);
}

bool ReadString(BitStream& in, int limit, std::string& out)
{
    return StringCompressor::Instance()->DecodeString(&out, limit + 1, &in);
}

uint64_t DoubleBits(double value)
{
    uint64_t bits = 0;
    // memcpy takes the bits without breaking the aliasing rules, as a pointer cast would. 1.0
    // becomes 0x3FF0000000000000.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void WritePassword(const char* password, BitStream& out)
{
    // Null and empty passwords both go out as a single clear bit, so the server cannot tell them
    // apart.
    const bool has = password != nullptr && password[0] != '\0';
    out.Write(has);
    if (has)
        WriteString(password, kMaximumCellStringLength, out);
}
} // namespace

void DatabaseCell::Set(double value)
{
    // Clearing first drops what an earlier value of another type left, so only the field matching
    // the type is filled.
    Clear();
    isEmpty = false;
    type = kNumeric;
    number = value;
}

void DatabaseCell::Set(const std::string& value)
{
    Clear();
    isEmpty = false;
    type = kString;
    text = value;
}

void DatabaseCell::Set(const void* data, uint32_t size)
{
    Clear();
    isEmpty = false;
    type = kBinary;
    const unsigned char* begin = static_cast<const unsigned char*>(data);
    // Null data with size 0 is accepted and gives a cell that is set but holds no bytes.
    bytes.assign(begin, begin + size);
}

void TableSerializer::WriteCellValue(const DatabaseCell& cell, BitStream& out)
{
    // isEmpty is not looked at here. SerializeTable skips unset cells itself, while UpdateRow
    // sends each cell it is given, so a default cell goes out as the number 0.
    switch (cell.type)
    {
    case DatabaseCell::kNumeric:
        out.Write(DoubleBits(cell.number));
        break;
    case DatabaseCell::kString:
        WriteString(cell.text, kMaximumCellStringLength, out);
        break;
    case DatabaseCell::kBinary:
        out.Write(static_cast<uint32_t>(cell.bytes.size()));
        if (!cell.bytes.empty())
            out.Write(cell.bytes.data(), static_cast<uint32_t>(cell.bytes.size()));
        break;
    }
}

bool TableSerializer::ReadCellValue(DatabaseCell::Type type, BitStream& in, DatabaseCell& out)
{
    // Cleared before reading, so a failed read leaves an empty cell and not an old value.
    out.Clear();
    switch (type)
    {
    case DatabaseCell::kNumeric:
    {
        uint64_t bits = 0;
        if (!in.Read(bits))
            return false;
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof(value));
        out.Set(value);
        return true;
    }
    case DatabaseCell::kString:
    {
        std::string text;
        if (!ReadString(in, kMaximumCellStringLength, text))
            return false;
        out.Set(text);
        return true;
    }
    case DatabaseCell::kBinary:
    {
        uint32_t size = 0;
        // The size is held against the whole bytes left before the vector is made: with 80 bits
        // left, a size of 11 is refused without allocating.
        if (!in.Read(size) || size > in.GetNumberOfUnreadBits() / 8)
            return false;
        std::vector<unsigned char> bytes(size);
        if (size > 0)
            in.Read(bytes.data(), size);
        out.Set(bytes.data(), size);
        return true;
    }
    }
    // Reached only with a type outside the enum, since each case above returns.
    return false;
}

void TableSerializer::SerializeTable(const DatabaseTable& table, BitStream& out)
{
    out.Write(static_cast<uint16_t>(table.columns.size()));
    for (const DatabaseTable::Column& column : table.columns)
    {
        WriteString(column.name, kMaximumColumnNameLength, out);
        out.Write(static_cast<uint8_t>(column.type));
    }
    out.Write(static_cast<uint32_t>(table.rows.size()));
    for (const DatabaseRow& row : table.rows)
    {
        out.Write(row.rowID);
        for (size_t i = 0; i < table.columns.size(); ++i)
        {
            // The reader decodes by the column's type, so a cell of another type would shift
            // everything after it; it is sent as unset instead. A row with fewer cells than
            // columns is filled up with clear bits, and cells beyond the last column are not sent.
            const bool set = i < row.cells.size() && !row.cells[i].isEmpty && row.cells[i].type == table.columns[i].type;
            out.Write(set);
            if (set)
                WriteCellValue(row.cells[i], out);
        }
    }
}

bool TableSerializer::DeserializeTable(const unsigned char* data, uint32_t length, DatabaseTable& out)
{
    BitStream in(data, length, false);
    return DeserializeTable(in, out);
}

bool TableSerializer::DeserializeTable(BitStream& in, DatabaseTable& out)
{
    out = DatabaseTable();
    DatabaseTable table;
    uint16_t columnCount = 0;
    // Each column needs at least 24 bits, so with 240 bits left a count of 11 is refused before
    // the resize.
    if (!in.Read(columnCount) || columnCount > in.GetNumberOfUnreadBits() / kMinimumColumnBits)
        return false;
    table.columns.resize(columnCount);
    for (DatabaseTable::Column& column : table.columns)
    {
        uint8_t type = 0;
        // The type is checked while still a plain byte, so the cast below can only yield one of
        // the three enumerators.
        if (!ReadString(in, kMaximumColumnNameLength, column.name) || !in.Read(type) || type > DatabaseCell::kBinary)
            return false;
        column.type = static_cast<DatabaseCell::Type>(type);
    }
    uint32_t rowCount = 0;
    // A row takes at least its 32-bit ID and one bit per column. With 3 columns and 350 bits left,
    // at most 350 / 35 = 10 rows pass.
    if (!in.Read(rowCount) || rowCount > in.GetNumberOfUnreadBits() / (kMinimumRowBits + columnCount))
        return false;
    table.rows.resize(rowCount);
    for (DatabaseRow& row : table.rows)
    {
        if (!in.Read(row.rowID))
            return false;
        row.cells.resize(columnCount);
        for (uint16_t i = 0; i < columnCount; ++i)
        {
            bool set = false;
            if (!in.ReadBit(set))
                return false;
            // A clear bit leaves the empty cell that the resize made.
            if (set && !ReadCellValue(table.columns[i].type, in, row.cells[i]))
                return false;
        }
    }
    // Bits after the last row are not examined; they stay unread in the stream.
    out = std::move(table);
    return true;
}

bool LightweightDatabaseClient::SendRequest(const BitStream& request, const SystemAddress& server)
{
    return m_Peer != nullptr && m_Peer->Send(&request, kPriorityHigh, kReliableOrdered, 0, server, false);
}

bool LightweightDatabaseClient::QueryTable(const char* tableName, const char* password, const char** columnNames,
                                           uint8_t columnCount, const uint32_t* rowIDs, uint8_t rowIDCount,
                                           const SystemAddress& server)
{
    if (tableName == nullptr)
        return false;
    BitStream out;
    out.Write(static_cast<uint8_t>(kMsgDatabaseQuery));
    out.Write(kDatabaseProtocolMarker, sizeof(kDatabaseProtocolMarker));
    WriteString(tableName, kMaximumTableNameLength, out);
    WritePassword(password, out);
    // Without a names array the count is written as 0 whatever columnCount says, so it matches the
    // names that follow. The row IDs below are treated the same way.
    out.Write(columnNames ? columnCount : static_cast<uint8_t>(0));
    for (uint8_t i = 0; columnNames && i < columnCount; ++i)
        WriteString(columnNames[i], kMaximumColumnNameLength, out);
    // The filter count. No filters are sent, but the byte must hold its place ahead of the row-ID
    // count.
    out.Write(static_cast<uint8_t>(0));
    out.Write(rowIDs ? rowIDCount : static_cast<uint8_t>(0));
    for (uint8_t i = 0; rowIDs && i < rowIDCount; ++i)
        out.Write(rowIDs[i]);
    return SendRequest(out, server);
}

bool LightweightDatabaseClient::UpdateRow(const char* tableName, const char* password, uint8_t updateMode,
                                          bool hasRowID, uint32_t rowID, const DatabaseCellUpdate* cells,
                                          uint8_t cellCount, const SystemAddress& server)
{
    // A null cell array is fine with a count of 0; the request then carries no cells.
    if (tableName == nullptr || (cells == nullptr && cellCount > 0))
        return false;
    BitStream out;
    out.Write(static_cast<uint8_t>(kMsgDatabaseUpdateRow));
    out.Write(kDatabaseProtocolMarker, sizeof(kDatabaseProtocolMarker));
    WriteString(tableName, kMaximumTableNameLength, out);
    WritePassword(password, out);
    out.Write(updateMode);
    out.Write(hasRowID);
    // rowID is ignored when hasRowID is false; the bit before it tells the server whether to
    // expect one.
    if (hasRowID)
        out.Write(rowID);
    out.Write(cellCount);
    for (uint8_t i = 0; i < cellCount; ++i)
    {
        WriteString(cells[i].columnName, kMaximumColumnNameLength, out);
        // Unlike a table's cells, these have no column list to give their type and no "cell set"
        // bit, so the type byte must precede the value.
        out.Write(static_cast<uint8_t>(cells[i].cell.type));
        TableSerializer::WriteCellValue(cells[i].cell, out);
    }
    return SendRequest(out, server);
}

bool LightweightDatabaseClient::RemoveRow(const char* tableName, const char* password, uint32_t rowID,
                                          const SystemAddress& server)
{
    if (tableName == nullptr)
        return false;
    BitStream out;
    out.Write(static_cast<uint8_t>(kMsgDatabaseRemoveRow));
    // The table name follows the message number directly: this request has no protocol marker,
    // unlike the other two.
    WriteString(tableName, kMaximumTableNameLength, out);
    WritePassword(password, out);
    out.Write(rowID);
    return SendRequest(out, server);
}

} // namespace RakNet

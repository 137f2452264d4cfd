/*
 * Runs small structs through the binary writer, the binary reader and the type tree builder, and
 * checks the bytes, values and nodes that result. WriteObjectToVector, ReadObjectFromVector and
 * GenerateTypeTree each call VirtualTransfer, which goes through TransferAsRoot to the struct's
 * Fields. One routine serves all three visitors, so the order of its calls is the data layout, and
 * changing it changes the expected bytes. The structs other than Sample isolate one layout rule
 * each, so that a whole output can be compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// What the object macros do for engine objects: the fields sit under a "Base"
// node in a type tree, and are transferred directly otherwise.
template<class T, class TransferFunction>
void TransferAsRoot(T& value, TransferFunction& transfer)
{
    // Decided at compile time: the branch not taken is never instantiated, so visitors without the
    // node functions still compile.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // Begin and end must stay paired around Fields, because what is transferred between them
        // becomes the children of "Base".
        transfer.BeginTypeTreeNode("Base", "TestValue", &value, kNoTransferFlags);
        value.Fields(transfer);
        transfer.EndTypeTreeNode();
    }
    else
        value.Fields(transfer);
}

// A free-standing value with one field of each kind; the visitors only need
// Transfer and the four entry points that engine objects get from a macro.
struct Sample
{
    SInt32 number = 0;
    bool flag = false;
    std::string text;
    std::vector<UInt8> bytes;
    std::vector<SInt32> numbers;
    Vector3f position;
    std::vector<std::string> names;

    static const char* GetTypeString() { return "Sample"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(number, "number");
        transfer.Transfer(flag, "flag");
        // Pads the single byte of flag so that the count of text starts at a multiple of four: 4 +
        // 1 + 3 = 8. In the type tree the same call adds no node but marks flag with
        // kAlignBytesFlag.
        transfer.Align();
        transfer.Transfer(text, "text");
        transfer.Transfer(bytes, "bytes");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(position, "position");
        transfer.Transfer(names, "names");
    }
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        Transfer(transfer);
    }
    template<class TransferFunction>
    void VirtualTransfer(TransferFunction& transfer)
    {
        TransferAsRoot(*this, transfer);
    }
};

// Two lower-case digits per byte, with a space before every fourth byte except the first, so there
// is no trailing space. Five bytes 05 00 00 00 68 give "05000000 68".
std::string Hex(const std::vector<UInt8>& data)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < data.size(); ++i)
    {
        if (i != 0 && i % 4 == 0)
            out += ' ';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Takes a non-const reference because the same Transfer routine also reads into the fields. A
// failed write shows up only in the log, not in the returned bytes.
template<class T>
std::vector<UInt8> Write(T& value)
{
    std::vector<UInt8> data;
    WriteObjectToVector(value, data, 0);
    return data;
}

struct OneString
{
    std::string text;
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        transfer.Transfer(text, "text");
    }
    template<class TransferFunction>
    void VirtualTransfer(TransferFunction& transfer)
    {
        TransferAsRoot(*this, transfer);
    }
};
// The flag defaults to true, so a written object is one 01 byte followed by three bytes of
// padding.
struct BoolThenAlign
{
    bool flag = true;
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Align();
    }
    template<class TransferFunction>
    void VirtualTransfer(TransferFunction& transfer)
    {
        TransferAsRoot(*this, transfer);
    }
};
struct ByteVector
{
    std::vector<UInt8> bytes;
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        transfer.Transfer(bytes, "bytes");
    }
    template<class TransferFunction>
    void VirtualTransfer(TransferFunction& transfer)
    {
        TransferAsRoot(*this, transfer);
    }
};
// Elements that are themselves variable in size: even an empty string takes four bytes for its
// count, which bounds how many can fit in the remaining data.
struct Names
{
    std::vector<std::string> names;
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        transfer.Transfer(names, "names");
    }
    template<class TransferFunction>
    void VirtualTransfer(TransferFunction& transfer)
    {
        TransferAsRoot(*this, transfer);
    }
};

// Has neither a variable-size field nor an Align call, so its root node can have a known byte
// size.
struct Fixed
{
    float a = 0;
    SInt32 b = 0;
    Vector3f c;
    bool d = false;
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.Transfer(d, "d");
    }
    template<class TransferFunction>
    void VirtualTransfer(TransferFunction& transfer)
    {
        TransferAsRoot(*this, transfer);
    }
};

struct Blob
{
    std::vector<UInt8> bytes;
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        // When writing, this is the count that goes out; when reading, the next call replaces it
        // with the count from the data.
        UInt32 size = static_cast<UInt32>(bytes.size());
        transfer.TransferTypelessData(size, "m_Data");
        // Must happen between the two transfer calls: the bytes are read straight into the
        // vector's storage, so it needs its final size before data() is taken.
        if (transfer.IsReading())
            bytes.resize(size);
        transfer.TransferTypelessDataBytes(size, bytes.data());
    }
    template<class TransferFunction>
    void VirtualTransfer(TransferFunction& transfer)
    {
        TransferAsRoot(*this, transfer);
    }
};

// Passes a null pointer for the bytes, so data read through it must carry the count 0. The field
// behind the blob shows where reading continues.
struct EmptyBlobThenByte
{
    UInt8 after = 0;
    template<class TransferFunction>
    void Fields(TransferFunction& transfer)
    {
        UInt32 size = 0;
        transfer.TransferTypelessData(size, "m_Data");
        transfer.TransferTypelessDataBytes(size, nullptr);
        transfer.Transfer(after, "after");
    }
    template<class TransferFunction>
    void VirtualTransfer(TransferFunction& transfer)
    {
        TransferAsRoot(*this, transfer);
    }
};
} // namespace

TEST(BinaryTransferTest, StringAndByteLayouts)
{
    // A little-endian count of 5, the five characters, then three zero bytes to reach 12.
    OneString hello{"hello"};
    EXPECT_EQ(Hex(Write(hello)), "05000000 68656c6c 6f000000");
    OneString empty{""};
    EXPECT_EQ(Hex(Write(empty)), "00000000");
    BoolThenAlign flag;
    EXPECT_EQ(Hex(Write(flag)), "01000000");
    // Padding fills the bytes up to the next multiple of four: 1 byte gets three, 3 get one, 4 get
    // none and 5 get three. An empty vector is its count alone.
    struct Case
    {
        std::vector<UInt8> bytes;
        const char* expected;
    } cases[] = {
        {{}, "00000000"},
        {{1}, "01000000 01000000"},
        {{1, 2, 3}, "03000000 01020300"},
        {{1, 2, 3, 4}, "04000000 01020304"},
        {{1, 2, 3, 4, 5}, "05000000 01020304 05000000"},
    };
    for (const Case& c : cases)
    {
        ByteVector v{c.bytes};
        EXPECT_EQ(Hex(Write(v)), c.expected);
    }
}

TEST(BinaryTransferTest, RoundTripIsByteIdentical)
{
    Sample a;
    a.number = -7;
    a.flag = true;
    a.text = "hello";
    a.bytes = {9, 8, 7};
    a.numbers = {1, -2, 300000};
    a.position = Vector3f(1.5f, -2.0f, 3.25f);
    // The empty string in the middle checks that a count of 0 does not shift the element after it.
    a.names = {"a", "", "three"};
    std::vector<UInt8> first = Write(a);

    Sample b;
    ReadObjectFromVector(b, first, 0);
    EXPECT_EQ(b.number, -7);
    EXPECT_TRUE(b.flag);
    EXPECT_EQ(b.text, "hello");
    EXPECT_EQ(b.bytes, a.bytes);
    EXPECT_EQ(b.numbers, a.numbers);
    EXPECT_EQ(b.position, a.position);
    EXPECT_EQ(b.names, a.names);
    // Writing the copy again also covers the padding, which the field comparisons above cannot
    // see.
    EXPECT_EQ(Write(b), first);
}

TEST(BinaryTransferTest, ValuesStraddlingBlockEdgesReadBack)
{
    // MemoryCacher blocks are 256 bytes: 250 bytes of text put the numbers
    // that follow across the first block edge.
    Sample a;
    a.text = std::string(250, 'x');
    a.numbers = {0x11223344, 0x55667788};
    a.position = Vector3f(7.0f, 8.0f, 9.0f);
    // Each name takes 12 bytes, made of a count, seven characters and one byte of padding. Forty
    // of them add 480 bytes, which carries the data past the second block edge at 512.
    a.names = std::vector<std::string>(40, "abcdefg");
    std::vector<UInt8> data = Write(a);
    ASSERT_GT(data.size(), 512u);
    Sample b;
    ReadObjectFromVector(b, data, 0);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.numbers, a.numbers);
    EXPECT_EQ(b.position, a.position);
    EXPECT_EQ(b.names, a.names);
}

TEST(BinaryTransferTest, TruncatedDataGivesOneCorruptReportAndZeros)
{
    Sample a;
    a.number = 5;
    a.text = "hello world";
    a.numbers = {1, 2, 3, 4};
    std::vector<UInt8> data = Write(a);
    // The cuts leave nothing, part of number, part of the count of text (bytes 8 to 11), and all
    // but the last byte. That last byte belongs to the count of the empty names vector.
    for (size_t keep : {size_t(0), size_t(3), size_t(10), data.size() - 1})
    {
        std::vector<UInt8> cut(data.begin(), data.begin() + keep);
        LogCapture log;
        Sample b;
        ReadObjectFromVector(b, cut, 0);
        // Counted separately from the other message: the fields after the cut fail too, yet only
        // one corruption report may appear. The second message comes from ReadObjectFromVector,
        // when the end position lies beyond the data.
        size_t corrupt = 0;
        for (const CapturedMessage& m : log.Messages())
            corrupt += m.message.find("is corrupted!") != std::string::npos;
        EXPECT_EQ(corrupt, 1u) << "kept " << keep;
        EXPECT_TRUE(log.Contains("Error while reading serialized data.")) << "kept " << keep;
    }
}

TEST(BinaryTransferTest, HugeCountsReadFromDataAreRefusedBeforeAllocating)
{
    struct Case
    {
        std::vector<UInt8> bytes;
    } cases[] = {
        // string of 0x7fffffff characters, then nothing
        {{0xff, 0xff, 0xff, 0x7f}},
        // negative count
        {{0xfe, 0xff, 0xff, 0xff, 'a', 'b', 'c', 'd'}},
        // 100 characters announced, 4 present
        {{100, 0, 0, 0, 'a', 'b', 'c', 'd'}},
    };
    for (Case& c : cases)
    {
        LogCapture log;
        // Starts non-empty so that the check for "" proves the refused read cleared the old text.
        OneString s{"unchanged"};
        ReadObjectFromVector(s, c.bytes, 0);
        EXPECT_EQ(s.text, "");
        EXPECT_GE(log.Count(), 1u);
        EXPECT_TRUE(log.Contains("is corrupted!"));
    }
    // Vector of vectors: each element needs at least 4 bytes.
    std::vector<UInt8> nested = {0x00, 0x00, 0x10, 0x00, 0, 0, 0, 0};
    LogCapture log;
    Sample s;
    s.names = {"keep"};
    Names names;
    // The count bytes 00 00 10 00 are 0x100000, or 1048576 strings. At four bytes each they would
    // need 4 MB, while only four bytes follow.
    ReadObjectFromVector(names, nested, 0);
    EXPECT_TRUE(names.names.empty());
    EXPECT_TRUE(log.Contains("is corrupted!"));
}

TEST(TypeTreeTest, NodesSizesAndAlignmentFlags)
{
    Sample sample;
    TypeTree root;
    GenerateTypeTree(sample, root, 0, sizeof(Sample));
    EXPECT_EQ(root.m_Name, "Base");
    ASSERT_EQ(root.m_Children.size(), 7u);

    const TypeTree* number = FindTypeTreeByPath(root.m_Children, "number");
    // Stops the test here on a miss, since the lines below dereference the node.
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->m_Type, "int");
    EXPECT_EQ(number->m_ByteSize, 4);
    EXPECT_EQ(number->m_ByteOffset, static_cast<int>(offsetof(Sample, number)));

    const TypeTree* flag = FindTypeTreeByPath(root.m_Children, "flag");
    EXPECT_EQ(flag->m_ByteSize, 1);
    // Masked before comparing, because a node may carry other flags as well.
    EXPECT_EQ(flag->m_MetaFlag & kAlignBytesFlag, kAlignBytesFlag);

    const TypeTree* text = FindTypeTreeByPath(root.m_Children, "text");
    EXPECT_EQ(text->m_Type, "string");
    EXPECT_EQ(text->m_ByteSize, -1);
    // The alignment itself sits on the inner Array node; text only records that something below it
    // aligns.
    EXPECT_EQ(text->m_MetaFlag & kAnyChildUsesAlignBytesFlag, kAnyChildUsesAlignBytesFlag);
    const TypeTree* array = FindTypeTreeByPath(root.m_Children, "text.Array");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->m_IsArray, 1);
    EXPECT_EQ(array->m_MetaFlag & kAlignBytesFlag, kAlignBytesFlag);
    EXPECT_EQ(array->m_DirectPtr, nullptr);
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "text.Array.size")->m_Type, "SInt32");
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "text.Array.data")->m_Type, "char");

    // A vector of 4-byte elements is not aligned after.
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "numbers.Array")->m_MetaFlag & kAlignBytesFlag, 0);
    // One-byte elements can end at any offset, whereas four-byte ones following a four-byte count
    // always end on a multiple of four.
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "bytes.Array")->m_MetaFlag & kAlignBytesFlag, kAlignBytesFlag);

    const TypeTree* position = FindTypeTreeByPath(root.m_Children, "position");
    EXPECT_EQ(position->m_Type, "Vector3f");
    EXPECT_EQ(position->m_ByteSize, 12);
    EXPECT_EQ(position->m_MetaFlag & kVectorOrQuaternionNode, kVectorOrQuaternionNode);
    const TypeTree* y = FindTypeTreeByPath(root.m_Children, "position.y");
    // y is the second float of the vector, so it lies four bytes after position itself.
    EXPECT_EQ(y->m_ByteOffset, static_cast<int>(offsetof(Sample, position) + sizeof(float)));
    EXPECT_EQ(y->m_DirectPtr, &sample.position.y);
    // Children inherit their parent's flags.
    EXPECT_EQ(y->m_MetaFlag & kVectorOrQuaternionNode, kVectorOrQuaternionNode);

    // One variable-size field makes the whole root variable; indices run in build order.
    EXPECT_EQ(root.m_ByteSize, -1);
    EXPECT_EQ(root.m_Index, 0);
    EXPECT_EQ(number->m_Index, 1);
    EXPECT_EQ(flag->m_Index, 2);
    // Both kinds of miss return null: no such first part, and a first part that matches but has no
    // such child.
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "missing"), nullptr);
    EXPECT_EQ(FindTypeTreeByPath(root.m_Children, "position.w"), nullptr);
}

TEST(TypeTreeTest, FixedSizeFieldsSumIntoTheirParent)
{
    Fixed fixed;
    TypeTree root;
    GenerateTypeTree(fixed, root, 0, sizeof(Fixed));
    // The sum is 21, the serialized size of the fields; padding that the compiler adds to the
    // struct is not part of it.
    EXPECT_EQ(root.m_ByteSize, 4 + 4 + 12 + 1);
    EXPECT_EQ(root.m_MetaFlag & kAnyChildUsesAlignBytesFlag, 0);
}

TEST(TypeTreeTest, TypelessData)
{
    Blob blob{{1, 2, 3, 4, 5}};
    TypeTree root;
    GenerateTypeTree(blob, root, 0, sizeof(Blob));
    const TypeTree* data = FindTypeTreeByPath(root.m_Children, "m_Data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->m_Type, "TypelessData");
    EXPECT_EQ(data->m_IsArray, 1);
    EXPECT_EQ(data->m_MetaFlag & kAlignBytesFlag, kAlignBytesFlag);

    std::vector<UInt8> written = Write(blob);
    // The same layout as a vector of these five bytes: count, data, three bytes of padding.
    EXPECT_EQ(Hex(written), "05000000 01020304 05000000");
    Blob back;
    ReadObjectFromVector(back, written, 0);
    EXPECT_EQ(back.bytes, blob.bytes);

    // Count 0 reads nothing and does not align: the next field follows at once.
    EmptyBlobThenByte empty;
    // Four bytes of count, then the value at index 4, which is also the last byte. Skipping
    // anything after the count would run past the end.
    std::vector<UInt8> bytes = {0, 0, 0, 0, 0x2a};
    ReadObjectFromVector(empty, bytes, 0);
    EXPECT_EQ(empty.after, 0x2a);
}

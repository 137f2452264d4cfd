/*
 * Checks that an engine assembly with a part outside its file is refused with a reason naming that
 * part. The intact bytes are read once and must pass; ReadLayout then finds the section table and
 * the CLI directory entry in them. From these offsets the test cuts or patches copies in memory,
 * pairs each with a piece of the expected reason, and runs the pairs in one loop.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Runtime/Mono/AssemblyFileChecks.h"
#include "Runtime/Mono/Tests/Support/ScriptingTestSupport.h"

namespace
{
std::string ReadAssembly(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copied with memcpy because the offset need not be aligned. Nothing checks the range, so four
// bytes must exist at the offset.
uint32_t U32(const std::string& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

void PutU32(std::string& bytes, size_t at, uint32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// Where the built engine assembly keeps its tables (mcs writes a PE32 file).
struct Layout
{
    size_t sectionTable = 0;
    int sections = 0;
    size_t cliDirectory = 0;
    // A section header takes 40 bytes. The offsets used here are 0 name, 8 virtual size, 12
    // virtual address, 16 raw size and 20 raw pointer, so field 20 of section 1 lies 60 bytes into
    // the table.
    size_t SectionField(int section, int offset) const { return sectionTable + 40 * section + offset; }
};

Layout ReadLayout(const std::string& bytes)
{
    Layout layout;
    const size_t pe = U32(bytes, 0x3c);
    // The casts keep a byte of 0x80 or more from being sign-extended before the two are joined.
    layout.sections = static_cast<UInt8>(bytes[pe + 6]) | static_cast<UInt8>(bytes[pe + 7]) << 8;
    const size_t optionalSize = static_cast<UInt8>(bytes[pe + 20]) | static_cast<UInt8>(bytes[pe + 21]) << 8;
    // The signature (4 bytes) and the file header (20) precede the optional header, and the
    // section table follows it.
    layout.sectionTable = pe + 24 + optionalSize;
    // In PE32 the data directories start 96 bytes into the optional header, 8 bytes each; number
    // 14 is the CLI header.
    layout.cliDirectory = pe + 24 + 96 + 8 * 14;
    return layout;
}
} // namespace

// Whatever part of the file a cut or a changed table leaves outside it, the
// check names it; the whole file passes.
TEST(AssemblyFileChecks, RefusesEveryPartOutsideTheFile)
{
    const std::string whole = ReadAssembly(GetBuiltEngineAssemblyPath());
    // An unreadable file arrives as an empty string and has to stop here, before ReadLayout
    // indexes into it.
    ASSERT_GT(whole.size(), 4096u);
    std::string reason;
    ASSERT_TRUE(AssemblyLiesInsideItsFile(whole.data(), whole.size(), reason)) << reason;
    const Layout layout = ReadLayout(whole);
    // Section 1 is patched below, and the last section must not be section 0, where the CLI header
    // is looked up.
    ASSERT_GE(layout.sections, 2);

    struct Case
    {
        std::string what;
        std::string bytes;
        std::string reason;
    };
    std::vector<Case> cases;
    // Cut inside each section's raw data, the last byte of each one too.
    for (int i = 0; i < layout.sections; ++i)
    {
        const uint32_t from = U32(whole, layout.SectionField(i, 20)), size = U32(whole, layout.SectionField(i, 16));
        // Names are padded with zeros to 8 bytes; going through c_str() drops the padding.
        const std::string name = whole.substr(layout.SectionField(i, 0), 8).c_str();
        cases.push_back({"cut inside " + name, whole.substr(0, from + size / 2),
                         "section " + std::to_string(i) + " (" + name + ") ends at byte " + std::to_string(from + size)});
        cases.push_back({"last byte of " + name + " cut", whole.substr(0, from + size - 1),
                         "(" + name + ") ends at byte"});
    }
    cases.push_back({"cut in the headers", whole.substr(0, 200), "the optional header runs past"});
    // The cut falls right after the name of section 1, so the table's first entry is whole and its
    // second is not.
    cases.push_back({"cut in the section table", whole.substr(0, layout.SectionField(1, 8)), "the section table"});
    cases.push_back({"nothing", std::string(), "no DOS header"});
    std::string far = whole;
    // Adding the 24 header bytes to this offset in 32 bits would wrap round to 8, which looks like
    // a place inside the file.
    PutU32(far, 0x3c, 0xFFFFFFF0u);
    cases.push_back({"PE header far off", far, "no PE header"});
    std::string pointer = whole;
    PutU32(pointer, layout.SectionField(1, 20), 0xFFFFFF00u);
    cases.push_back({"raw data pointer past the end", pointer, "section 1"});
    // Inside the file, but a byte shorter than the section it stands for (a
    // static constructor would read its array's values from there): the
    // last section, which holds neither CLI header nor metadata.
    std::string shortened = whole;
    const int last = layout.sections - 1;
    const uint32_t lastSize = U32(whole, layout.SectionField(last, 8));
    ASSERT_GT(lastSize, 0u);
    PutU32(shortened, layout.SectionField(last, 16), lastSize - 1);
    cases.push_back({"raw data shorter than its section", shortened,
                     "section " + std::to_string(last) + " (" + whole.substr(layout.SectionField(last, 0), 8).c_str() +
                         ") holds " + std::to_string(lastSize) + " bytes, of which the file gives " +
                         std::to_string(lastSize - 1)});
    std::string cli = whole;
    PutU32(cli, layout.cliDirectory, 0x7FFFFFF0u);
    cases.push_back({"CLI header in no section", cli, "the CLI header"});
    std::string metadata = whole;
    // Turns the header's virtual address into a file offset: address 0x2008 in a section loaded at
    // 0x2000 and stored at 0x200 gives 0x208. This holds only while the header lies in section 0.
    const uint32_t cliOffset = U32(whole, layout.cliDirectory) - U32(whole, layout.SectionField(0, 12)) +
                               U32(whole, layout.SectionField(0, 20));
    // Offset 12 of the CLI header holds the metadata's size; its address, at offset 8, stays
    // valid.
    PutU32(metadata, cliOffset + 12, 0xFFFFFFF0u);
    cases.push_back({"metadata larger than its section", metadata, "the metadata"});

    for (const Case& c : cases)
    {
        reason.clear();
        EXPECT_FALSE(AssemblyLiesInsideItsFile(c.bytes.data(), c.bytes.size(), reason)) << c.what;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
    }
}

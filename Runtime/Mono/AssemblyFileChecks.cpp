/*
 * Walks a PE file from the DOS header to the CLI metadata and stops at the first table or range
 * that leaves the file. Each step proves that the bytes read by the next one exist, so the order
 * of the checks cannot be changed freely. Sections are collected on the way because the CLI header
 * and the metadata are given as RVAs, which only the section table can turn into file offsets.
 */
#include "Runtime/Mono/AssemblyFileChecks.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int kCLIHeaderDirectory = 14;
constexpr uint32_t kSmallestCLIHeader = 72;

struct FileBytes
{
    const unsigned char* data;
    uint64_t size;

    // Subtracting after the first test avoids overflow in offset + length. With size 100, offset
    // 90 and length 20, only 10 bytes remain and the answer is false.
    bool Holds(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    // Does no bounds check, so callers establish the range with Holds or MapRange first. The copy
    // allows offsets that are not aligned.
    uint32_t U32(uint64_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, data + offset, 4);
        return value; // the file is little-endian, as is every machine the engine runs on
    }
    uint16_t U16(uint64_t offset) const
    {
        uint16_t value;
        std::memcpy(&value, data + offset, 2);
        return value;
    }
};

struct Section
{
    // The file's name field has 8 bytes and may lack a NUL; the ninth byte supplies it.
    char name[9] = {};
    uint32_t virtualAddress = 0, rawSize = 0, rawPointer = 0;
};

// The file offset of the RVA range [rva, rva + length) when one section's raw data holds all of it.
bool MapRange(const std::vector<Section>& sections, uint32_t rva, uint32_t length, uint64_t& offset)
{
    for (const Section& s : sections)
    {
        // The sum is 64-bit so that a huge length cannot wrap. For a section at RVA 0x2000 with
        // raw data at 0x200, RVA 0x2010 maps to offset 0x210.
        if (rva >= s.virtualAddress && uint64_t(rva - s.virtualAddress) + length <= s.rawSize)
        {
            offset = uint64_t(s.rawPointer) + (rva - s.virtualAddress);
            return true;
        }
    }
    return false;
}
} // namespace

// Leaves reason untouched on success.
bool AssemblyLiesInsideItsFile(const void* bytes, size_t size, std::string& reason)
{
    const FileBytes file{static_cast<const unsigned char*>(bytes), size};
    const auto fail = [&](const std::string& what) {
        reason = what;
        return false;
    };
    const std::string fileSize = std::to_string(size);
    if (!file.Holds(0, 0x40) || file.data[0] != 'M' || file.data[1] != 'Z')
        return fail("no DOS header (" + fileSize + " bytes)");
    const uint64_t pe = file.U32(0x3c);
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header, which covers the reads at
    // pe + 6 and pe + 20.
    if (!file.Holds(pe, 24) || std::memcmp(file.data + pe, "PE\0\0", 4) != 0)
        return fail("no PE header where the DOS header points (byte " + std::to_string(pe) + ")");
    const int sectionCount = file.U16(pe + 6);
    const uint64_t optional = pe + 24, optionalSize = file.U16(pe + 20);
    if (!file.Holds(optional, optionalSize) || optionalSize < 2)
        return fail("the optional header runs past the file's " + fileSize + " bytes");
    const uint16_t magic = file.U16(optional);
    if (magic != 0x10b && magic != 0x20b)
        return fail("an optional header of an unknown kind");
    // The directory count sits at 92 in a PE32 optional header and at 108 in PE32+, whose
    // address-sized fields are wider.
    const uint64_t countAt = optional + (magic == 0x10b ? 92 : 108);
    const uint64_t directories = countAt + 4;
    // The first test must precede the read of the count. Entry 14 needs a count of at least 15,
    // and a PE32 optional header of at least 96 + 15 * 8 = 216 bytes.
    if (countAt + 4 > optional + optionalSize || file.U32(countAt) <= kCLIHeaderDirectory ||
        directories + 8 * (kCLIHeaderDirectory + 1) > optional + optionalSize)
        return fail("no CLI header directory");
    const uint64_t table = optional + optionalSize;
    if (!file.Holds(table, uint64_t(sectionCount) * 40))
        return fail("the section table (" + std::to_string(sectionCount) + " sections) runs past the file's " +
                    fileSize + " bytes");
    std::vector<Section> sections(sectionCount);
    for (int i = 0; i < sectionCount; ++i)
    {
        const uint64_t at = table + uint64_t(i) * 40;
        Section& s = sections[i];
        std::memcpy(s.name, file.data + at, 8);
        s.virtualAddress = file.U32(at + 12);
        s.rawSize = file.U32(at + 16);
        s.rawPointer = file.U32(at + 20);
        if (!file.Holds(s.rawPointer, s.rawSize))
            return fail("section " + std::to_string(i) + " (" + s.name + ") ends at byte " +
                        std::to_string(uint64_t(s.rawPointer) + s.rawSize) + ", past the file's " + fileSize +
                        " bytes");
        // The runtime reads a section from its raw data alone, with no zeros
        // after it: a section that claims more than its raw data holds leaves
        // the rest (an array's initial values, say) where nothing can be read.
        const uint32_t virtualSize = file.U32(at + 8);
        if (virtualSize > s.rawSize)
            return fail("section " + std::to_string(i) + " (" + s.name + ") holds " + std::to_string(virtualSize) +
                        " bytes, of which the file gives " + std::to_string(s.rawSize));
    }
    const uint32_t cliRVA = file.U32(directories + 8 * kCLIHeaderDirectory);
    const uint32_t cliSize = file.U32(directories + 8 * kCLIHeaderDirectory + 4);
    uint64_t cli = 0;
    // The minimum size covers the reads at cli + 8 and cli + 12. A mapped range also lies in the
    // file, since every section's raw data was checked above.
    if (cliSize < kSmallestCLIHeader || !MapRange(sections, cliRVA, cliSize, cli))
        return fail("the CLI header (RVA " + std::to_string(cliRVA) + ", " + std::to_string(cliSize) +
                    " bytes) lies in no section");
    const uint32_t metadataRVA = file.U32(cli + 8), metadataSize = file.U32(cli + 12);
    uint64_t metadata = 0;
    if (metadataSize == 0 || !MapRange(sections, metadataRVA, metadataSize, metadata))
        return fail("the metadata (RVA " + std::to_string(metadataRVA) + ", " + std::to_string(metadataSize) +
                    " bytes) lies in no section");
    return true;
}

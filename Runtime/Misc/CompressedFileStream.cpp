/*
 * Decodes an LZMA payload piece by piece as it arrives, passes each piece to a virtual writer and
 * parses the file directory at the payload's start. Feed reads the header once, then repeats three
 * steps: decode into the output buffer, WriteDecompressed, advance the count. That order matters,
 * since another thread may read whatever lies below the count. The first error set ends the
 * feeding for good. The memory storage at the end copies the pieces into fixed-size blocks and
 * lists the files that are complete.
 */
#include "Runtime/Misc/CompressedFileStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Utilities/LogAssert.h"

const char* const CompressedFileStream::kPropertiesError =
    "Invalid Zorva Web File (Couldn't Decode Properties).";
const char* const CompressedFileStream::kDecompressionError =
    "Invalid Zorva Web File (Decompression Failure).";
const char* const CompressedFileStream::kDirectoryError = "Invalid Zorva Web File (Can't read Directory).";
const char* const CompressedFileStream::kOutOfMemoryError =
    "Out of memory while decompressing the Zorva Web File.";

namespace
{
UInt32 BigEndianWord(const UInt8* bytes)
{
    // Each byte is widened before its shift: a plain UInt8 would become a signed int, which a
    // first byte of 0x80 or more overflows. The bytes 00 00 01 02 give 258.
    return UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 | UInt32(bytes[3]);
}
} // namespace

bool IsAcceptableContainedFileName(const std::string& name)
{
    // ".." is looked for anywhere in the name, so "a..b" is refused too.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

CompressedFileStream::CompressedFileStream()
    : m_UncompressedSize(0), m_Decompressed(0), m_OutputBuffer(nullptr), m_HeaderRead(false), m_Error(nullptr)
{
}

CompressedFileStream::~CompressedFileStream()
{
    FreeDecoder();
}

void CompressedFileStream::SetError(const char* error)
{
    const char* none = nullptr;
    // The exchange succeeds only while the error is still null, so of two threads that fail at
    // once one text wins and stays. On failure it overwrites its first argument, hence the local
    // variable.
    m_Error.compare_exchange_strong(none, error, std::memory_order_acq_rel);
}

void CompressedFileStream::FreeDecoder()
{
    m_Decoder.Free();
    free(m_OutputBuffer);
    // Cleared because both Finish and the destructor come through here, and the second free must
    // see null.
    m_OutputBuffer = nullptr;
}

void CompressedFileStream::Finish()
{
    FreeDecoder();
}

bool CompressedFileStream::ReadHeader(const UInt8*& bytes, size_t& count)
{
    // A shorter first piece is not kept to be joined with the next one: it fails the stream.
    if (count < LzmaDecoder::kStandaloneHeaderSize)
    {
        SetError(kPropertiesError);
        return false;
    }
    // Only the low 32 bits of the 64-bit size count.
    const UInt8* size = bytes + LzmaDecoder::kPropertiesSize;
    // Little-endian, unlike the directory's numbers: the bytes 00 00 04 00 give 0x40000, or
    // 262144.
    m_UncompressedSize =
        UInt32(size[0]) | UInt32(size[1]) << 8 | UInt32(size[2]) << 16 | UInt32(size[3]) << 24;
    if (!m_Decoder.Allocate(bytes, m_UncompressedSize))
    {
        SetError(kPropertiesError);
        return false;
    }
    m_OutputBuffer = static_cast<UInt8*>(malloc(kOutputBufferSize));
    if (m_OutputBuffer == nullptr)
    {
        SetError(kOutOfMemoryError);
        return false;
    }
    // Set only after both allocations succeeded. bytes and count are references, so stepping them
    // past the header makes Feed's loop start at the compressed stream itself.
    m_HeaderRead = true;
    bytes += LzmaDecoder::kStandaloneHeaderSize;
    count -= LzmaDecoder::kStandaloneHeaderSize;
    return true;
}

void CompressedFileStream::Feed(const UInt8* bytes, size_t count)
{
    if (GetError() != nullptr || count == 0)
        return;
    if (!m_HeaderRead && !ReadHeader(bytes, count))
        return;
    while (count > 0 && GetError() == nullptr)
    {
        // Relaxed is enough here: only this function stores the count, so the feeding thread reads
        // back its own value.
        const UInt32 decompressed = m_Decompressed.load(std::memory_order_relaxed);
        const UInt32 remaining = m_UncompressedSize - decompressed;
        // Bytes after the end of the payload are ignored.
        if (remaining == 0)
            return;
        // produced and consumed go in as the room and the input available and come back as the
        // amounts used. A payload of 600000 bytes has room for 262144, 262144 and then 75712 bytes
        // if the decoder fills the buffer each time; the last argument of Decode is true once the
        // rest fits in one buffer.
        size_t produced = std::min<UInt32>(kOutputBufferSize, remaining);
        size_t consumed = count;
        if (!m_Decoder.Decode(m_OutputBuffer, produced, bytes, consumed, remaining <= kOutputBufferSize))
        {
            SetError(kDecompressionError);
            return;
        }
        // The stream ended (its end mark) before its announced size: the rest is not ours to decode.
        if (produced == 0 && consumed == 0)
            return;
        // The decoder may take input without yielding output. Writing 0 bytes must be avoided:
        // while the count is still 0, the disk storage would try to read its directory from them.
        if (produced > 0)
        {
            WriteDecompressed(UInt32(produced));
            if (GetError() != nullptr)
                return;
            // Stored after the write, with release order, so a thread that loads the new count
            // also sees the bytes. When the write fails the count stays where it was.
            m_Decompressed.store(decompressed + UInt32(produced), std::memory_order_release);
        }
        bytes += consumed;
        count -= consumed;
    }
}

bool CompressedFileStream::ReadDirectory(const UInt8* bytes, size_t available)
{
    // Starting from an empty list lets the directory be read again later without listing a file
    // twice.
    m_Files.clear();
    auto fail = [this]()
    {
        SetError(kDirectoryError);
        return false;
    };
    if (available < 4)
        return fail();
    const UInt32 count = BigEndianWord(bytes);
    size_t position = 4;
    // Each entry takes at least a NUL and two numbers: a count beyond that cannot be right.
    if (UInt64(count) * 9 > available - position)
        return fail();
    for (UInt32 i = 0; i < count; ++i)
    {
        // The search stops at the available bytes, so a name without its NUL fails instead of
        // running on. position never passes available, because each entry is checked in full
        // before it moves.
        const void* nul = memchr(bytes + position, 0, available - position);
        if (nul == nullptr)
            return fail();
        // For a single file named "a", the name is at 4, its NUL at 5, the offset at 6 and the
        // size at 10, and position ends at 14.
        const size_t nameEnd = static_cast<const UInt8*>(nul) - bytes;
        if (available - nameEnd - 1 < 8)
            return fail();
        std::string name(reinterpret_cast<const char*>(bytes + position), nameEnd - position);
        const UInt32 offset = BigEndianWord(bytes + nameEnd + 1);
        const UInt32 size = BigEndianWord(bytes + nameEnd + 5);
        position = nameEnd + 9;
        // Added in 64 bits: an offset of 0xFFFFFFFF and a size of 2 would wrap to 1 in 32 bits and
        // pass. The check also guarantees that the 32-bit end handed to AddFile does not wrap.
        if (UInt64(offset) + size > m_UncompressedSize)
            return fail();
        AddFile(name, offset, offset + size);
    }
    return true;
}

CompressedFileStreamMemory::CompressedFileStreamMemory() : m_Blocks(nullptr), m_BlockCount(0) {}

// The storage owns the blocks, and file entries only point at its array, so entries must not be
// used after this. Blocks that no byte reached are null, which free accepts.
CompressedFileStreamMemory::~CompressedFileStreamMemory()
{
    for (size_t i = 0; i < m_BlockCount; ++i)
        free(m_Blocks[i]);
    free(m_Blocks);
}

void CompressedFileStreamMemory::WriteDecompressed(UInt32 count)
{
    if (m_Blocks == nullptr)
    {
        // One slot more than the full blocks, for the remainder: 250000 bytes give 2 + 1 = 3. The
        // array is sized once and never moves, so the pointer copied into file entries stays good.
        const size_t blockCount = m_UncompressedSize / kBlockSize + 1;
        m_Blocks = static_cast<UInt8**>(calloc(blockCount, sizeof(UInt8*)));
        if (m_Blocks == nullptr)
        {
            ConsolePrintf("Could not allocate decompress buffer blocks array (size %d)\n",
                          int(m_UncompressedSize));
            SetError(kOutOfMemoryError);
            return;
        }
        m_BlockCount = blockCount;
    }
    // Blocks are allocated as the bytes reach them, so a header that announces
    // more than the stream holds costs nothing until the bytes exist.
    size_t position = m_Decompressed.load(std::memory_order_relaxed);
    const UInt8* source = m_OutputBuffer;
    while (count > 0)
    {
        // A piece may straddle blocks: 5000 bytes at position 100000 put 2400 at the end of block
        // 0 and 2600 at the start of block 1.
        const size_t block = position / kBlockSize;
        const size_t offset = position % kBlockSize;
        if (m_Blocks[block] == nullptr)
        {
            m_Blocks[block] = static_cast<UInt8*>(malloc(kBlockSize));
            if (m_Blocks[block] == nullptr)
            {
                ConsolePrintf("Could not allocate small decompress buffer block (size %d)\n",
                              int(kBlockSize));
                SetError(kOutOfMemoryError);
                return;
            }
        }
        const UInt32 piece = UInt32(std::min<size_t>(count, kBlockSize - offset));
        memcpy(m_Blocks[block] + offset, source, piece);
        source += piece;
        position += piece;
        count -= piece;
    }
}

void CompressedFileStreamMemory::AddFile(const std::string& name, UInt32 start, UInt32 end)
{
    // An incomplete file is left out without an error; a later reading of the directory can list
    // it.
    if (GetDecompressedCount() >= end)
        m_Files.push_back({name, end, m_Blocks, start});
}

bool CompressedFileStreamMemory::ReadDirectoryFromBlocks()
{
    // The blocks exist once the count (written after them) is above 0.
    const UInt32 decompressed = GetDecompressedCount();
    if (decompressed == 0)
        return ReadDirectory(nullptr, 0);
    // The directory has to fit in the first block. If it is cut short, by the block's end or by
    // the count so far, that sets the lasting directory error, so call this only once the
    // directory has been decompressed.
    return ReadDirectory(m_Blocks[0], std::min<size_t>(decompressed, kBlockSize));
}

// Mutated PNG and JPEG bytes: each decodes, or fails with the decoder's reason,
// and never takes the process down.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Tests/Support/Mutation.h"

namespace
{
// A fixed seed makes each run produce the same mutants, so the iteration number in a failure
// message is enough to find the bytes again.
const unsigned kSeed = 20261217;
const int kIterations = 20000;

// Repeatable filler that wraps at 256: byte 7 is 7 x 37 + 1 = 260, stored as 4.
std::vector<UInt8> Ramp(size_t count)
{
    std::vector<UInt8> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = UInt8(i * 37 + i / 7);
    return bytes;
}

// Small images of every colour type and the chunks the decoder acts on.
std::vector<std::vector<UInt8>> PngCorpus()
{
    std::vector<PngDescription> pngs(6);
    for (PngDescription& png : pngs)
        png.width = 5, png.height = 3;
    pngs[0].rows = Ramp(5 * 3 * 4);
    pngs[1].colorType = PNG_COLOR_TYPE_PALETTE;
    // One index a pixel, each within the three palette entries, so that the unmutated file is
    // valid.
    pngs[1].rows = {0, 1, 2, 1, 0, 2, 2, 1, 0, 0, 1, 1, 2, 2, 0};
    pngs[1].palette = {200, 100, 50, 1, 2, 3, 90, 91, 92};
    // Gives alpha to the first two entries only; PNG treats palette entries beyond the tRNS data
    // as opaque.
    pngs[1].paletteAlpha = {77, 255};
    pngs[2].colorType = PNG_COLOR_TYPE_GRAY;
    pngs[2].bitDepth = 2;
    // Five pixels of 2 bits are 10 bits, and PNG rows start on whole bytes, so a row takes 2
    // bytes.
    pngs[2].rows = Ramp(2 * 3);
    pngs[3].bitDepth = 16;
    pngs[3].rows = Ramp(5 * 3 * 8);
    pngs[3].interlaced = true;
    pngs[4].colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    pngs[4].rows = Ramp(5 * 3 * 2);
    pngs[4].gamma = 0.45455;
    pngs[5].colorType = PNG_COLOR_TYPE_RGB;
    pngs[5].rows = Ramp(5 * 3 * 3);
    std::vector<std::vector<UInt8>> corpus;
    for (const PngDescription& png : pngs)
        corpus.push_back(WritePng(png));
    return corpus;
}

// Tokens that contain zero bytes are given an explicit length, since a string made from a plain
// literal would end at the first zero.
const std::vector<std::string> kPngDictionary = {"IHDR", "IDAT", "IEND", "PLTE", "tRNS", "gAMA", "\x89PNG\r\n\x1a\n",
                                                 std::string("\0\0\0\x0d", 4), std::string("\0\0\x27\x10", 4)};
const std::vector<std::string> kJpegDictionary = {"\xFF\xD8", "\xFF\xD9", "\xFF\xDA", "\xFF\xC0", "\xFF\xC4",
                                                  "\xFF\xDB", "\xFF\xDD", std::string("\xFF\0", 2), "\xFF\xFF"};

// Every whole chunk gets its CRC recomputed, so that mutants reach the chunk
// parsers and the image data instead of stopping at the first checksum.
std::vector<UInt8> ChunksResealed(std::vector<UInt8> png)
{
    // Chunks begin after the 8-byte PNG signature.
    size_t at = 8;
    // A chunk has 12 bytes besides its data: length, type and CRC, 4 each. The condition also
    // keeps the subtraction below from wrapping round.
    while (at + 12 <= png.size())
    {
        const size_t length = size_t(png[at]) << 24 | size_t(png[at + 1]) << 16 | size_t(png[at + 2]) << 8 | png[at + 3];
        // A mutated length can be close to 4 GB. Comparing it with what is left avoids adding it
        // to an offset first. From a chunk that does not fit, the rest of the file stays as it is.
        if (length > png.size() - at - 12)
            break;
        // The CRC covers the type and the data but not the length field. For an IHDR at 8 with 13
        // data bytes it runs over 17 bytes from 12, is stored big-endian at 29, and the next chunk
        // starts at 33.
        const uLong crc = crc32(0, png.data() + at + 4, uInt(length + 4));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + i] = UInt8(crc >> (24 - 8 * i));
        at += length + 12;
    }
    return png;
}

class ImageDecodingFuzz : public TextureTest
{
};

TEST_F(ImageDecodingFuzz, MutatedPngsDecodeOrSayWhy)
{
    const std::vector<std::vector<UInt8>> corpus = PngCorpus();
    // The same texture takes every mutant, so each decode starts from whatever size and pixels the
    // previous one left.
    Texture2D* texture = NewTexture();
    std::mt19937 random(kSeed);
    int failures = 0;
    for (int i = 0; i < kIterations; ++i)
    {
        std::vector<UInt8> bytes = mutation::Mutate(corpus[random() % corpus.size()], random, kPngDictionary);
        // About three mutants in four get valid checksums; the others keep theirs as mutated, so
        // that the checksum errors are exercised too.
        if (random() % 4 != 0)
            bytes = ChunksResealed(bytes);
        // Made anew each round, so that a reason left by an earlier failure cannot pass for this
        // one's.
        std::string reason;
        if (DecodePNGIntoTexture(*texture, bytes.data(), bytes.size(), &reason))
        {
            ASSERT_GT(texture->GetDataWidth(), 0) << "iteration " << i;
            ASSERT_LE(texture->GetDataWidth() * texture->GetDataHeight(), kMaxDecodedImagePixels);
        }
        else
        {
            ++failures;
            ASSERT_FALSE(reason.empty()) << "iteration " << i;
        }
    }
    // Both outcomes are exercised (most mutants of so small a file are rightly refused).
    EXPECT_GT(failures, kIterations / 10);
    // With 20000 rounds, failures must lie above 2000 and below 19800, so at least 201 mutants
    // have to decode.
    EXPECT_LT(failures, kIterations * 99 / 100);
}

TEST_F(ImageDecodingFuzz, MutatedJpegsDecodeOrFailAndTheLoaderAlwaysGivesAnImage)
{
    // A colour image whose sides are not multiples of the 8-pixel JPEG block, and a grey one whose
    // sides are. JPEG data carries no checksums, so these mutants need no resealing.
    const std::vector<std::vector<UInt8>> corpus = {WriteJpeg(9, 7, 3, Ramp(9 * 7 * 3), 90),
                                                    WriteJpeg(16, 8, 1, Ramp(16 * 8), 50)};
    Texture2D* texture = NewTexture();
    std::mt19937 random(kSeed + 1);
    int failures = 0;
    for (int i = 0; i < kIterations; ++i)
    {
        const std::vector<UInt8> bytes = mutation::Mutate(corpus[random() % corpus.size()], random, kJpegDictionary);
        if (!DecodeJPEGIntoTexture(*texture, bytes.data(), bytes.size()))
            ++failures;
        else
            ASSERT_GT(texture->GetDataWidth(), 0) << "iteration " << i;
        // Every tenth round also runs the loader on the same bytes. Unlike the decoder it must
        // succeed even where decoding just failed.
        if (i % 10 == 0)
        {
            // The download path: whatever the bytes, an image (at worst the question mark) with pixels.
            ASSERT_TRUE(LoadImageIntoTexture(*texture, bytes.data(), bytes.size()));
            ASSERT_GT(texture->GetDataWidth(), 0) << "iteration " << i;
        }
    }
    EXPECT_GT(failures, kIterations / 20);
    // One decoded mutant is enough here, while more than 1000 of the 20000 must fail.
    EXPECT_LT(failures, kIterations);
}
} // namespace

/*
 * Lets libjpeg read a compressed image straight from the caller's memory, without copying it.
 * AttachJpegMemorySource installs the callbacks and the read position; the library then consumes
 * the block and calls back when it is empty or bytes are to be skipped. The block must stay alive
 * until decoding ends.
 */
#include "Runtime/Graphics/JpegMemorySource.h"

#include <jerror.h>

namespace
{
struct MemorySource
{
    // Has to stay the first member, since FillInputBuffer casts the library's pointer to it back
    // to the whole record.
    jpeg_source_mgr manager;
    JOCTET endOfImage[2]; // stand-by marker handed out once the data is used up
};

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr decompressor)
{
    WARNMS(decompressor, JWRN_JPEG_EOF);
    MemorySource* source = reinterpret_cast<MemorySource*>(decompressor->src);
    source->endOfImage[0] = 0xFF;
    source->endOfImage[1] = JPEG_EOI;
    source->manager.next_input_byte = source->endOfImage;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
}

void SkipInputData(j_decompress_ptr decompressor, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = decompressor->src;
    // With 10 bytes left and a skip of 13, 3 remain after the block; the first refill covers 2 of
    // them and the second the last one.
    while (count > static_cast<long>(source->bytes_in_buffer))
    {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInputBuffer(decompressor);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}
} // namespace

void AttachJpegMemorySource(j_decompress_ptr decompressor, const unsigned char* data, size_t size)
{
    if (decompressor->src == nullptr)
        decompressor->src = static_cast<jpeg_source_mgr*>((*decompressor->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(decompressor), JPOOL_PERMANENT, sizeof(MemorySource)));
    jpeg_source_mgr* source = decompressor->src;
    source->init_source = &InitSource;
    source->fill_input_buffer = &FillInputBuffer;
    source->skip_input_data = &SkipInputData;
    source->resync_to_restart = &jpeg_resync_to_restart;
    source->term_source = &TermSource;
    source->next_input_byte = data;
    source->bytes_in_buffer = size;
}

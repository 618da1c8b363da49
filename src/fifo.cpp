// Byte FIFO on a ring buffer.

#include "ekutil/fifo.h"

#include <cstddef>
#include <cstring>

#include "ekutil/error.h"
#include "ekutil/mem.h"

namespace {

uint32_t capacity(const EKFifoBuffer *f)
{
    return static_cast<uint32_t>(f->data_end - f->data);
}

// Moves a position forward by count bytes, wrapping inside the ring. The
// modulo keeps it inside even when a caller overruns the queue by more than
// the capacity.
uint8_t *advance(const EKFifoBuffer *f, uint8_t *pos, uint32_t count)
{
    const uint32_t cap = capacity(f);
    if (cap == 0)
        return f->data;
    const uint64_t offset = static_cast<uint64_t>(pos - f->data) + count;
    return f->data + (offset < cap ? offset : offset % cap);
}

// The contiguous part of a transfer: up to the end of the ring.
int chunk_length(const EKFifoBuffer *f, const uint8_t *pos, int remaining)
{
    const std::ptrdiff_t room = f->data_end - pos;
    return room < remaining ? static_cast<int>(room) : remaining;
}

void drain(EKFifoBuffer *f, int size)
{
    if (size <= 0)
        return;
    f->read_pos = advance(f, f->read_pos, static_cast<uint32_t>(size));
    f->read_total += static_cast<uint32_t>(size);
}

// The position after a chunk that ends at or before data_end.
uint8_t *after_chunk(const EKFifoBuffer *f, uint8_t *pos, int len)
{
    pos += len;
    return pos == f->data_end ? f->data : pos;
}

// A copy that fits before the end of the ring, the common case, is one
// memcpy (an empty request does not count: it must reach a callback or the
// general loop). The position and its total move before the copy, so that
// nothing but the size lives across it.
bool fits_before_end(const EKFifoBuffer *f, const uint8_t *pos, int size)
{
    return size > 0 && size <= f->data_end - pos;
}

// Everything else: callbacks, wrapping, empty and overrunning requests.
[[gnu::noinline]] int generic_write(EKFifoBuffer *f, void *src, int size, EKFifoWriteFn func)
{
    if (size < 0)
        return 0;
    uint8_t *pos = f->write_pos;
    uint32_t total = f->write_total;
    int remaining = size;
    // Runs at least once, so that a callback sees a request of 0 bytes.
    do {
        const int len = chunk_length(f, pos, remaining);
        if (len == 0 && remaining > 0)
            break;  // a ring of capacity 0 takes nothing
        if (func) {
            if (func(src, pos, len) <= 0)
                break;
        } else {
            if (len)
                std::memcpy(pos, src, static_cast<size_t>(len));
            src = static_cast<uint8_t *>(src) + len;
        }
        pos = after_chunk(f, pos, len);
        total += static_cast<uint32_t>(len);
        remaining -= len;
    } while (remaining > 0);
    f->write_pos = pos;
    f->write_total = total;
    return size - remaining;
}

[[gnu::noinline]] void generic_read(EKFifoBuffer *f, void *dest, int size, EKFifoReadFn func)
{
    if (size < 0)
        return;
    int remaining = size;
    do {
        const int len = chunk_length(f, f->read_pos, remaining);
        if (len == 0 && remaining > 0)
            break;
        if (func) {
            func(dest, f->read_pos, len);
        } else {
            if (len)
                std::memcpy(dest, f->read_pos, static_cast<size_t>(len));
            dest = static_cast<uint8_t *>(dest) + len;
        }
        // The chunk ends at or before data_end, so no wrap beyond it.
        f->read_pos = after_chunk(f, f->read_pos, len);
        f->read_total += static_cast<uint32_t>(len);
        remaining -= len;
    } while (remaining > 0);
}

int realloc2(EKFifoBuffer *f, uint32_t new_size)
{
    const uint32_t old_capacity = capacity(f);
    if (old_capacity >= new_size)
        return 0;
    // After an overrun the counters claim more than the ring holds; never move
    // more than the old ring, which the new one exceeds.
    uint32_t queued = f->write_total - f->read_total;
    if (queued > old_capacity)
        queued = old_capacity;
    EKFifoBuffer *grown = ek_fifo_alloc(new_size);
    if (!grown)
        return EKERROR(ENOMEM);
    generic_read(f, grown->data, static_cast<int>(queued), nullptr);
    grown->write_pos = grown->data + queued;
    grown->write_total = queued;
    ek_free(f->data);
    *f = *grown;
    ek_free(grown);
    return 0;
}

}  // namespace

extern "C" {

EK_API EKFifoBuffer *ek_fifo_alloc(uint32_t size)
{
    auto *f = static_cast<EKFifoBuffer *>(ek_mallocz(sizeof(EKFifoBuffer)));
    if (!f)
        return nullptr;
    f->data = static_cast<uint8_t *>(ek_malloc(size));
    if (!f->data) {
        ek_freep(&f);
        return nullptr;
    }
    f->data_end = f->data + size;
    f->read_pos = f->write_pos = f->data;
    return f;
}

EK_API void ek_fifo_free(EKFifoBuffer *fifo)
{
    if (!fifo)
        return;
    ek_freep(&fifo->data);
    ek_free(fifo);
}

EK_API void ek_fifo_reset(EKFifoBuffer *fifo)
{
    fifo->read_pos = fifo->write_pos = fifo->data;
    fifo->read_total = fifo->write_total = 0;
}

EK_API int ek_fifo_size(const EKFifoBuffer *fifo)
{
    return static_cast<int>(fifo->write_total - fifo->read_total);
}

EK_API int ek_fifo_space(const EKFifoBuffer *fifo)
{
    return static_cast<int>(capacity(fifo) - fifo->write_total + fifo->read_total);
}

EK_API int ek_fifo_generic_write(EKFifoBuffer *fifo, void *src, int size, EKFifoWriteFn func)
{
    if (!func && fits_before_end(fifo, fifo->write_pos, size)) {
        uint8_t *start = fifo->write_pos;
        fifo->write_pos = after_chunk(fifo, start, size);
        fifo->write_total += static_cast<uint32_t>(size);
        std::memcpy(start, src, static_cast<size_t>(size));
        return size;
    }
    return generic_write(fifo, src, size, func);
}

EK_API int ek_fifo_generic_read(EKFifoBuffer *fifo, void *dest, int size, EKFifoReadFn func)
{
    if (!func && fits_before_end(fifo, fifo->read_pos, size)) {
        const uint8_t *start = fifo->read_pos;
        fifo->read_pos = after_chunk(fifo, fifo->read_pos, size);
        fifo->read_total += static_cast<uint32_t>(size);
        std::memcpy(dest, start, static_cast<size_t>(size));
        return 0;
    }
    generic_read(fifo, dest, size, func);
    return 0;
}

EK_API int ek_fifo_realloc2(EKFifoBuffer *fifo, uint32_t new_size)
{
    if (!fifo)
        return EKERROR(EINVAL);
    return realloc2(fifo, new_size);
}

EK_API void ek_fifo_drain(EKFifoBuffer *fifo, int size)
{
    drain(fifo, size);
}

}  // extern "C"

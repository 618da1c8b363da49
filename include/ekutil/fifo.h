/**
 * @file
 * A byte queue on a fixed ring of memory.
 *
 * The transfer functions do not check sizes against the queue: write no more
 * than ek_fifo_space() bytes and read or drain no more than ek_fifo_size()
 * bytes, growing the ring with ek_fifo_realloc2() first when needed. Whatever
 * the sizes, the positions stay inside the ring; negative sizes move nothing.
 *
 * Threads: distinct queues may be used concurrently; one queue needs the
 * caller's own exclusion, even between one reader and one writer.
 */
#ifndef EKUTIL_FIFO_H
#define EKUTIL_FIFO_H

#include <stdint.h>
#include "attributes.h"

/** A queue, made by ek_fifo_alloc() and released with ek_fifo_free(). */
typedef struct EKFifoBuffer {
    uint8_t *data;         /**< start of the ring */
    uint8_t *read_pos;     /**< next byte to read, in [data, data_end) */
    uint8_t *write_pos;    /**< next byte to write, in [data, data_end) */
    uint8_t *data_end;     /**< one past the ring; capacity = data_end - data */
    uint32_t read_total;   /**< bytes read or drained since reset or growth */
    uint32_t write_total;  /**< bytes written since reset or growth */
} EKFifoBuffer;

/** Fills dst with up to len bytes from the caller's source src; a result of 0
 * or less stops the write, a positive one counts as len bytes. */
typedef int (*EKFifoWriteFn)(void *src, void *dst, int len);
/** Consumes len queued bytes at src for the caller's destination dest. */
typedef void (*EKFifoReadFn)(void *dest, void *src, int len);

EK_BEGIN_DECLS

/** A new empty FIFO with a ring of size bytes (0 is allowed), or null. */
EK_API EKFifoBuffer *ek_fifo_alloc(uint32_t size);
/** Releases the ring and the record; null is ignored. */
EK_API void ek_fifo_free(EKFifoBuffer *fifo);
/** Empties the queue without releasing memory. */
EK_API void ek_fifo_reset(EKFifoBuffer *fifo);
/** Queued bytes: write_total - read_total. */
EK_API int ek_fifo_size(const EKFifoBuffer *fifo);
/** Free bytes: capacity - queued bytes. */
EK_API int ek_fifo_space(const EKFifoBuffer *fifo);

/** Writes size bytes, copied from src, or through func(src, ring, len) in at
 * most two contiguous chunks per wrap. Returns the bytes written: fewer than
 * size when func stops the write. With size 0, func is called once with 0. */
EK_API int ek_fifo_generic_write(EKFifoBuffer *fifo, void *src, int size, EKFifoWriteFn func);
/** Reads size bytes into dest, or hands them to func(dest, ring, len), and
 * drains them. Returns 0. */
EK_API int ek_fifo_generic_read(EKFifoBuffer *fifo, void *dest, int size, EKFifoReadFn func);
/** Grows the ring to new_size bytes, keeping the queued bytes in order (the
 * counters restart: read_total 0, write_total the queued size). Never
 * shrinks. Returns 0, or EKERROR(ENOMEM) with the FIFO untouched;
 * EKERROR(EINVAL) for a null fifo. */
EK_API int ek_fifo_realloc2(EKFifoBuffer *fifo, uint32_t new_size);
/** Discards size queued bytes. */
EK_API void ek_fifo_drain(EKFifoBuffer *fifo, int size);

EK_END_DECLS

#endif /* EKUTIL_FIFO_H */

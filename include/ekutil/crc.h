/**
 * @file
 * Table-driven cyclic redundancy checks of any width from 8 to 32 bits.
 *
 * No initial value and no final inversion are applied here: the caller passes
 * the running value in and receives the updated value, so data may arrive in
 * pieces. For the usual CRC-32, start from 0xFFFFFFFF with the
 * EK_CRC_ID_32_LE table and complement the result.
 *
 * A table is either in plain form (257 elements: the byte table, then the
 * marker 1) or in extended form (1024 elements: four sub-tables that let
 * ek_crc() consume four bytes per step). For an MSB-first CRC of width w the
 * running value is the 32-bit byte reversal of a register holding the CRC in
 * its top w bits: for w = 8 it is the CRC itself, for w = 16 the CRC's two
 * bytes swapped in the low half, for w = 32 the CRC byte-reversed. Initial
 * values are passed in the same form.
 *
 * Threads: ek_crc() only reads the table, so any number of threads may share
 * one; ek_crc_init() writes the caller's table and needs exclusion from its
 * readers.
 */
#ifndef EKUTIL_CRC_H
#define EKUTIL_CRC_H

#include <stddef.h>
#include <stdint.h>
#include "attributes.h"

EK_BEGIN_DECLS

/** One element of a CRC table. */
typedef uint32_t EKCRC;

/** The predefined CRCs. In C++ the type is fixed to int, so every value a C
 * caller may pass (any int) is a valid value of the enumeration there too. */
#ifdef __cplusplus
typedef enum EKCRCId : int {
#else
typedef enum EKCRCId {
#endif
    EK_CRC_ID_8,       /**< x^8 + x^2 + x + 1, MSB-first (poly 0x07) */
    EK_CRC_ID_16_8005, /**< x^16 + x^15 + x^2 + 1, MSB-first */
    EK_CRC_ID_16_1021, /**< x^16 + x^12 + x^5 + 1, MSB-first */
    EK_CRC_ID_32,      /**< CRC-32 polynomial 0x04C11DB7, MSB-first */
    EK_CRC_ID_32_LE,   /**< CRC-32 polynomial reflected (0xEDB88320), LSB-first */
    EK_CRC_ID_COUNT
} EKCRCId;

/**
 * Fills the table ctx of ctx_size bytes, which must be 1028 (plain form) or
 * 4096 (extended form). le non-zero selects a reflected CRC with poly given
 * bit-reversed; le zero an MSB-first CRC with poly in normal form. bits is
 * the width (8..32); poly omits the x^bits term and must be below 2^bits.
 * Returns 0, or -1 for an invalid argument, a null ctx included (ctx is then
 * left untouched).
 */
EK_API int ek_crc_init(EKCRC *ctx, int le, int bits, uint32_t poly, int ctx_size);

/**
 * The library's plain-form table for a predefined CRC, built on first
 * request (safely from several threads at once). Null for an id outside
 * 0..EK_CRC_ID_COUNT-1.
 */
EK_API const EKCRC *ek_crc_get_table(EKCRCId crc_id);

/** Runs length bytes through the CRC of table ctx, starting from crc, and
 * returns the new running value. */
EK_API uint32_t ek_crc(const EKCRC *ctx, uint32_t crc, const uint8_t *buffer, size_t length);

EK_END_DECLS

#endif /* EKUTIL_CRC_H */

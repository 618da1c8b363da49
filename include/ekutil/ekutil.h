/**
 * @file
 * The whole public interface of the library.
 */
#ifndef EKUTIL_EKUTIL_H
#define EKUTIL_EKUTIL_H

#include "attributes.h"
#include "version.h"

/* Core services */
#include "mem.h"
#include "error.h"
#include "class.h"
#include "log.h"
#include "media.h"
#include "cpu.h"

/* Text utilities */
#include "str.h"
#include "dict.h"
#include "base64.h"
#include "parse.h"

/* Expressions and options */
#include "expr.h"
#include "opt.h"

/* Numeric utilities */
#include "rational.h"
#include "mathematics.h"
#include "float_conv.h"
#include "least_squares.h"
#include "lfg.h"
#include "random_seed.h"
#include "tables.h"

/* Media descriptions */
#include "pixfmt.h"
#include "image.h"
#include "sample_fmt.h"
#include "channel_layout.h"
#include "timecode.h"

/* Containers */
#include "fifo.h"
#include "tree.h"

/* Checksums, hashes, ciphers and decompression */
#include "crc.h"
#include "adler32.h"
#include "md5.h"
#include "sha.h"
#include "aes.h"
#include "des.h"
#include "rc4.h"
#include "lzo.h"

/* Files */
#include "file.h"

#endif /* EKUTIL_EKUTIL_H */

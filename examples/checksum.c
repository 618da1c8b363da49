/*
 * Checksums of files read in pieces: SHA-256 and the common CRC-32 side by
 * side, each updated with every chunk so that a file of any size needs only
 * one small buffer.
 *
 *     checksum FILE...        (standard input when there is none)
 */
#include <ekutil/ekutil.h>

#include <errno.h>
#include <stdio.h>
#include <string.h>

static int checksum(FILE *in, const char *name)
{
    /* The SHA context is opaque: allocate the size the library exports. */
    EKSHA *sha = ek_malloc((size_t)ek_sha_size);
    /* The reflected CRC-32 table; the usual CRC-32 starts from all ones and
     * complements the result. */
    const EKCRC *crc_table = ek_crc_get_table(EK_CRC_ID_32_LE);
    uint32_t crc = 0xFFFFFFFFu;
    uint8_t chunk[4096], digest[32];
    size_t n;
    int i;

    if (!sha || !crc_table || ek_sha_init(sha, 256) < 0) {
        ek_free(sha);
        fprintf(stderr, "%s: out of memory\n", name);
        return 1;
    }
    while ((n = fread(chunk, 1, sizeof(chunk), in)) > 0) {
        ek_sha_update(sha, chunk, (unsigned)n);
        crc = ek_crc(crc_table, crc, chunk, n);
    }
    if (ferror(in)) {
        fprintf(stderr, "%s: %s\n", name, strerror(errno));
        ek_free(sha);
        return 1;
    }
    ek_sha_final(sha, digest);
    ek_free(sha);

    for (i = 0; i < 32; i++)
        printf("%02x", digest[i]);
    printf("  %08lx  %s\n", (unsigned long)~crc, name);
    return 0;
}

int main(int argc, char **argv)
{
    int status = 0, i;
    if (argc < 2)
        return checksum(stdin, "-");
    for (i = 1; i < argc; i++) {
        FILE *in = fopen(argv[i], "rb");
        if (!in) {
            fprintf(stderr, "%s: %s\n", argv[i], strerror(errno));
            status = 1;
            continue;
        }
        status |= checksum(in, argv[i]);
        fclose(in);
    }
    return status;
}

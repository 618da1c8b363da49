/* A C consumer built against the installed library: through pkg-config with
 * the shared library, through pkg-config --static, and through CMake as a
 * C-only project with the static library. */
#include <ekutil/ekutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int sha256_of_abc_is_right(void)
{
    static const uint8_t expected[32] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                         0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                         0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
    uint8_t digest[32];
    EKSHA *sha = malloc((size_t)ek_sha_size);
    int ok = sha && ek_sha_init(sha, 256) == 0;
    if (ok) {
        ek_sha_update(sha, (const uint8_t *)"abc", 3);
        ek_sha_final(sha, digest);
        ok = memcmp(digest, expected, sizeof(digest)) == 0;
    }
    free(sha);
    return ok;
}

int main(void)
{
    char message[64];
    const uint8_t digits[] = "123456789";
    char *copy = ek_strdup("installed");
    /* The data objects too: imported from the DLL on Windows. */
    int ok = copy && strcmp(copy, "installed") == 0 && ekutil_version() == EKUTIL_VERSION_INT &&
             ek_strerror(EKERROR_OPTION_NOT_FOUND, message, sizeof(message)) == 0 && ek_md5_size == 88 &&
             strcmp(ek_pix_fmt_descriptors[EK_PIX_FMT_GRAY].name, "gray") == 0 && ek_reverse[1] == 0x80;
    ek_free(copy);
    ok = ok && sha256_of_abc_is_right() &&
         ~ek_crc(ek_crc_get_table(EK_CRC_ID_32_LE), 0xFFFFFFFFu, digits, 9) == 0xCBF43926u;
    ek_log(NULL, EK_LOG_INFO, "c consumer: cpu flags 0x%x\n", (unsigned)ek_get_cpu_flags());
    printf("c consumer: %s, %s\n", ok ? "ok" : "FAILED", message);
    return ok ? 0 : 1;
}

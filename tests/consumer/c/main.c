/* A consumer built against the installed library through pkg-config. */
#include <ekutil/ekutil.h>
#include <stdio.h>
#include <string.h>

int main(void)
{
    char message[64];
    char *copy = ek_strdup("installed");
    /* The data objects too: imported from the DLL on Windows. */
    int ok = copy && strcmp(copy, "installed") == 0 && ekutil_version() == EKUTIL_VERSION_INT &&
             ek_strerror(EKERROR_OPTION_NOT_FOUND, message, sizeof(message)) == 0 && ek_md5_size == 88 &&
             strcmp(ek_pix_fmt_descriptors[EK_PIX_FMT_GRAY].name, "gray") == 0 && ek_reverse[1] == 0x80;
    ek_free(copy);
    printf("c consumer: %s, %s\n", ok ? "ok" : "FAILED", message);
    return ok ? 0 : 1;
}

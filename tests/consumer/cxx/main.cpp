// A consumer built against the installed library through find_package.
#include <ekutil/ekutil.h>

#include <cstdio>
#include <cstring>

int main()
{
    char buf[8];
    const bool ok = ek_strlcpy(buf, "truncated", sizeof(buf)) == 9 && std::strcmp(buf, "truncat") == 0 &&
                    ekutil_version() == EKUTIL_VERSION_INT;
    std::printf("c++ consumer: %s, licence %s\n", ok ? "ok" : "FAILED", ekutil_license());
    return ok ? 0 : 1;
}

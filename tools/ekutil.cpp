// ekutil: the library's command-line tool, built on the public API only.

#include <ekutil/ekutil.h>

#include <cstdio>
#include <cstring>

namespace {

struct FlagName {
    int flag;
    const char *name;
};

constexpr FlagName cpu_flag_names[] = {
    {EK_CPU_FLAG_MMX, "mmx"},         {EK_CPU_FLAG_MMX_EXT, "mmxext"},     {EK_CPU_FLAG_3DNOW, "3dnow"},
    {EK_CPU_FLAG_SSE, "sse"},         {EK_CPU_FLAG_SSE2, "sse2"},          {EK_CPU_FLAG_3DNOW_EXT, "3dnowext"},
    {EK_CPU_FLAG_SSE3, "sse3"},       {EK_CPU_FLAG_SSSE3, "ssse3"},        {EK_CPU_FLAG_SSE41, "sse4.1"},
    {EK_CPU_FLAG_SSE42, "sse4.2"},    {EK_CPU_FLAG_XOP, "xop"},            {EK_CPU_FLAG_FMA4, "fma4"},
    {EK_CPU_FLAG_AVX, "avx"},         {EK_CPU_FLAG_ATOM, "atom"},          {EK_CPU_FLAG_SSE3_SLOW, "sse3slow"},
    {EK_CPU_FLAG_SSE2_SLOW, "sse2slow"},
};

int command_info()
{
    const unsigned version = ekutil_version();
    std::printf("version: %u.%u.%u (0x%06X, %u)\n", version >> 16, (version >> 8) & 0xFF, version & 0xFF,
                version, version);
    std::printf("configuration: %s\n", ekutil_configuration());
    std::printf("license: %s\n", ekutil_license());
    const int flags = ek_get_cpu_flags();
    std::printf("cpu flags: 0x%08X", static_cast<unsigned>(flags));
    for (const FlagName &f : cpu_flag_names)
        if (flags & f.flag)
            std::printf(" %s", f.name);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "info"))
        return command_info();
    std::fprintf(stderr, "usage: ekutil info\n");
    return 2;
}

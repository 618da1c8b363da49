// The shared library exports exactly the names listed in abi/exports.txt,
// neither library needs anything of a C++ runtime, and the data objects
// reach a program linked with the shared library.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ekutil/ekutil.h"

namespace {

#if defined(_WIN32)
TEST(Abi, ExportsExactlyTheListedNames)
{
    GTEST_SKIP() << "the DLL's export and import tables are read by abi_dll_tables on the build machine";
}
#else

std::set<std::string> listed_names()
{
    std::set<std::string> names;
    std::ifstream in(EK_TEST_EXPORTS_FILE);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    return names;
}

// The lines a command prints, without their line ends.
std::vector<std::string> output_lines(const std::string &command)
{
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[1024];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        std::string text(buffer);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    pclose(pipe);
    return lines;
}

// The names in brackets after marker in readelf's dynamic section.
std::vector<std::string> dynamic_entries(const char *marker)
{
    std::vector<std::string> names;
    for (const std::string &line : output_lines(std::string("readelf -d ") + EK_TEST_SHARED_LIBRARY)) {
        const size_t open = line.find(marker);
        if (open != std::string::npos) {
            const size_t begin = open + std::string(marker).size();
            names.push_back(line.substr(begin, line.find(']', begin) - begin));
        }
    }
    return names;
}

// Defined dynamic symbols of the shared library, as nm reports them.
std::set<std::string> exported_names()
{
    std::set<std::string> names;
    for (const std::string &line : output_lines(std::string("nm -D --defined-only ") + EK_TEST_SHARED_LIBRARY)) {
        std::string name = line.substr(line.rfind(' ') + 1);
        const size_t at = name.find('@');
        if (at != std::string::npos)
            name.erase(at);
        names.insert(name);
    }
    return names;
}

TEST(Abi, ExportsExactlyTheListedNames)
{
    const std::set<std::string> listed = listed_names();
    ASSERT_FALSE(listed.empty());
    const std::set<std::string> exported = exported_names();
    ASSERT_FALSE(exported.empty()) << "could not read the dynamic symbols of " << EK_TEST_SHARED_LIBRARY;

    for (const std::string &name : listed)
        EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
    for (const std::string &name : exported)
        EXPECT_TRUE(listed.count(name)) << "exported but not listed (leak?): " << name;
    const std::vector<std::string> soname = dynamic_entries("Library soname: [");
    EXPECT_EQ(soname, std::vector<std::string>{"libekutil.so.51"});
}

// A sanitizer build links its runtime into the library as well.
bool sanitizer_runtime(const std::string &name)
{
#ifdef EK_TEST_SANITIZED
    for (const char *runtime : {"libasan.", "libubsan.", "libtsan.", "liblsan."})
        if (name.rfind(runtime, 0) == 0)
            return true;
#endif
    (void)name;
    return false;
}

TEST(Abi, SharedLibraryNeedsTheCRuntimeAlone)
{
    const std::vector<std::string> needed = dynamic_entries("Shared library: [");
    ASSERT_FALSE(needed.empty()) << "could not read the dynamic section of " << EK_TEST_SHARED_LIBRARY;
    for (const std::string &name : needed)
        EXPECT_TRUE(name == "libc.so.6" || name == "libm.so.6" || sanitizer_runtime(name)) << "needs " << name;
}

TEST(Abi, StaticLibraryCallsNothingOfACxxRuntime)
{
    // What a C program linking the archive could not find: thread-safe static
    // guards, exception support, the C++ library and allocator, and the bit
    // counting helpers of the compiler's runtime library.
    const char *const forbidden[] = {"__cxa_", "__gxx_", "_Unwind_", "std::", "operator new", "operator delete",
                                     "__popcount"};
    const std::vector<std::string> undefined = output_lines(std::string("nm -u -C ") + EK_TEST_STATIC_LIBRARY);
    ASSERT_FALSE(undefined.empty()) << "could not read the symbols of " << EK_TEST_STATIC_LIBRARY;
    for (const std::string &line : undefined)
        for (const char *pattern : forbidden)
            EXPECT_EQ(line.find(pattern), std::string::npos) << line;
}
#endif

// Through the shared library's own symbols (imported from the DLL on
// Windows): the record sizes are those of the target, and the tables hold
// their values.
TEST(Abi, DataObjectsReachTheProgram)
{
    EXPECT_EQ(ek_md5_size, 88);
    EXPECT_EQ(ek_sha_size, 120);
    EXPECT_EQ(ek_aes_size, 280);
    EXPECT_EQ(ek_tree_node_size, sizeof(void *) == 4 ? 16 : 32);  // three pointers and an int
    EXPECT_STREQ(ek_pix_fmt_descriptors[EK_PIX_FMT_RGB24].name, "rgb24");
    EXPECT_EQ(ek_pix_fmt_descriptors[EK_PIX_FMT_YUV420P].chroma_shift_w, 1);
    EXPECT_EQ(ek_get_pix_fmt("rgb24"), EK_PIX_FMT_RGB24);
    EXPECT_EQ(ql_inverse[3], 1431655766u);
    EXPECT_EQ(ql_log2_tab[255], 7);
    EXPECT_EQ(ql_sqrt_tab[255], 255);
    EXPECT_EQ(ek_reverse[1], 0x80);
}

// The public records as a consumer compiles them: 64-bit members 8-byte
// aligned everywhere, so that 32-bit x86 Windows and Linux share one layout
// (the one the 32-bit target's figures describe).
TEST(Abi, PublicRecordLayouts)
{
    EXPECT_EQ(alignof(EKDES), 8u);
    EXPECT_EQ(alignof(EKLeastSquares), 8u);
    EXPECT_EQ(alignof(EKOption), 8u);
    if (sizeof(void *) != 4)
        return;
    EXPECT_EQ(sizeof(EKDES), 392u);
    EXPECT_EQ(sizeof(EKLeastSquares), 17168u);
    EXPECT_EQ(sizeof(EKOption), 48u);
    EXPECT_EQ(offsetof(EKOption, default_value), 16u);
    EXPECT_EQ(offsetof(EKOption, min), 24u);
    EXPECT_EQ(offsetof(EKOption, max), 32u);
    EXPECT_EQ(offsetof(EKOption, group), 44u);
    // Eight machine words.
    EXPECT_EQ(sizeof(EKClass), 32u);
    EXPECT_EQ(offsetof(EKClass, version), 12u);
    EXPECT_EQ(offsetof(EKClass, log_level_field), 16u);
    EXPECT_EQ(offsetof(EKClass, parent_field), 20u);
    EXPECT_EQ(sizeof(EKPixFmtDescriptor), 16u);
    EXPECT_EQ(offsetof(EKPixFmtDescriptor, comp), 8u);
    EXPECT_EQ(sizeof(EKTimecode), 20u);
    EXPECT_EQ(sizeof(EKFifoBuffer), 24u);
}

}  // namespace

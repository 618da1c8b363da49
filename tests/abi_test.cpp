// The shared library exports exactly the names listed in abi/exports.txt, and
// neither library needs anything of a C++ runtime.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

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

}  // namespace

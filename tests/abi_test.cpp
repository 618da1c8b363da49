// The shared library exports exactly the names listed in abi/exports.txt.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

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

// Defined dynamic symbols of the shared library, as nm reports them.
std::set<std::string> exported_names(std::string *soname)
{
    std::set<std::string> names;
    const std::string command = std::string("nm -D --defined-only ") + EK_TEST_SHARED_LIBRARY;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[512];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t space = text.rfind(' ');
        std::string name = text.substr(space + 1);
        const size_t at = name.find('@');
        if (at != std::string::npos)
            name.erase(at);
        names.insert(name);
    }
    pclose(pipe);
    const std::string readelf = std::string("readelf -d ") + EK_TEST_SHARED_LIBRARY;
    if (FILE *p = popen(readelf.c_str(), "r")) {
        while (std::fgets(line, sizeof(line), p)) {
            std::string text(line);
            const size_t open = text.find("Library soname: [");
            if (open != std::string::npos)
                *soname = text.substr(open + 17, text.find(']') - open - 17);
        }
        pclose(p);
    }
    return names;
}

TEST(Abi, ExportsExactlyTheListedNames)
{
    const std::set<std::string> listed = listed_names();
    ASSERT_FALSE(listed.empty());
    std::string soname;
    const std::set<std::string> exported = exported_names(&soname);
    ASSERT_FALSE(exported.empty()) << "could not read the dynamic symbols of " << EK_TEST_SHARED_LIBRARY;

    for (const std::string &name : listed)
        EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
    for (const std::string &name : exported)
        EXPECT_TRUE(listed.count(name)) << "exported but not listed (leak?): " << name;
    EXPECT_EQ(soname, "libekutil.so.51");
}

}  // namespace

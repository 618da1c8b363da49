// The ekutil command-line tool, run end to end as a user runs it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

class Tool : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/ek_tool_testXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }

    // Runs the tool with args, standard input from stdin_data.
    Result run(const std::vector<std::string> &args, const std::string &stdin_data = "")
    {
        spit(path("stdin"), stdin_data);
        const pid_t pid = fork();
        if (pid == 0) {
            const int in = open(path("stdin").c_str(), O_RDONLY);
            const int out = open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char *> argv{const_cast<char *>(EK_TEST_TOOL)};
            for (const std::string &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(EK_TEST_TOOL, argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(path("stdout")), slurp(path("stderr"))};
    }

    // Output of a shell command (for the machine's own tools).
    static std::string shell(const std::string &command)
    {
        std::string out;
        if (FILE *p = popen(command.c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof(buf), p)) > 0)
                out.append(buf, n);
            pclose(p);
        }
        return out;
    }

    std::string dir_;
};

TEST_F(Tool, VersionHelpAndUsageErrors)
{
    Result r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "ekutil 51.39.100\n");

    r = run({"help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("info"), std::string::npos);

    r = run({"help", "info"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: ekutil info", 0), 0u);

    for (const std::vector<std::string> &bad :
         {std::vector<std::string>{}, {"nonsense"}, {"--bogus", "info"}, {"help", "nonsense"}, {"-v"},
          {"--loglevel", "loud", "info"}, {"--cpuflags", "warp", "info"}, {"info", "extra"}}) {
        r = run(bad);
        EXPECT_EQ(r.status, 2) << (bad.empty() ? "(none)" : bad[0]);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
}

TEST_F(Tool, InfoReportsIdentityAndForcedFlags)
{
    Result r = run({"info"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("version: 51.39.100\n"), std::string::npos);
    EXPECT_NE(r.out.find("version_int: 3352420 (0x332764)\n"), std::string::npos);
    EXPECT_NE(r.out.find("license: LGPL version 2.1 or later\n"), std::string::npos);

    r = run({"--cpuflags", "0", "info"});
    EXPECT_NE(r.out.find("cpu_flags: 0x00000000\n"), std::string::npos);
    r = run({"--cpuflags", "sse2+avx", "info"});
    EXPECT_NE(r.out.find("cpu_flags: 0x00004010 sse2 avx\n"), std::string::npos);
    r = run({"--loglevel", "debug", "--cpuflags", "0x8", "info"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("cpu_flags: 0x00000008 sse\n"), std::string::npos);
}

}  // namespace

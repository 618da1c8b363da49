// The ekutil command-line tool, run end to end as a user runs it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <lzo/lzo1x.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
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
    EXPECT_NE(r.out.find("kernels: crc=portable adler32=portable sha1=portable sha256=portable aes=portable\n"),
              std::string::npos);
    r = run({"--cpuflags", "sse2+avx", "info"});
    EXPECT_NE(r.out.find("cpu_flags: 0x00004010 sse2 avx\n"), std::string::npos);
    r = run({"--loglevel", "debug", "--cpuflags", "0x8", "info"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("cpu_flags: 0x00000008 sse\n"), std::string::npos);
}

size_t line_count(const std::string &text)
{
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(Tool, TableListings)
{
    Result r = run({"pix_fmts"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("name nb_components nb_bits\n", 0), 0u);
    EXPECT_NE(r.out.find("\nyuv420p           3         12\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nrgb24             3         24\n"), std::string::npos);
    EXPECT_EQ(r.out.find("(null)"), std::string::npos);

    r = run({"sample_fmts"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(line_count(r.out), 11u);
    EXPECT_NE(r.out.find("\ns16      16 \n"), std::string::npos);

    r = run({"layouts"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(line_count(r.out), 13u);
    EXPECT_NE(r.out.find("\n5.1          6        0x000000000000003f FL+FR+FC+LFE+BL+BR\n"), std::string::npos);

    r = run({"colors"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(line_count(r.out), 140u);
    EXPECT_EQ(r.out.rfind("AliceBlue                #f0f8ff\n", 0), 0u);
    EXPECT_NE(r.out.find("\nLightGrey                #d3d3d3\n"), std::string::npos);

    EXPECT_EQ(run({"colors", "extra"}).status, 2);
}

TEST_F(Tool, EvalWithConstantsAndErrors)
{
    const struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"eval", "1+2*3"}, "7\n"},
        {{"eval", "2*x+sqrt(y)", "x=3", "y=16"}, "10\n"},
        {{"eval", "x/4", "x=1Ki"}, "256\n"},
        {{"eval", "0.1+0.2"}, "0.30000000000000004\n"},
        {{"eval", "PI"}, "3.141592653589793\n"},
        {{"eval", "1/0"}, "inf\n"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[1] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1];
    }
    Result r = run({"eval", "1+"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[Eval @ "), std::string::npos);  // the parser's own message, through the logger
    EXPECT_NE(r.err.find("ekutil: eval: "), std::string::npos);
    r = run({"-v", "quiet", "eval", "1+"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("[Eval @ "), std::string::npos);
    EXPECT_EQ(run({"eval"}).status, 2);
    EXPECT_EQ(run({"eval", "x", "x"}).status, 2);
    EXPECT_EQ(run({"eval", "x", "x=abc"}).status, 2);
}

TEST_F(Tool, ParseKinds)
{
    const struct {
        std::vector<std::string> args;
        const char *out;
    } cases[] = {
        {{"parse", "size", "hd720"}, "1280x720\n"},
        {{"parse", "size", "640x480"}, "640x480\n"},
        {{"parse", "rate", "ntsc"}, "30000/1001\n"},
        {{"parse", "rate", "25"}, "25/1\n"},
        {{"parse", "ratio", "16:9"}, "16:9\n"},
        {{"parse", "ratio", "4/3"}, "4:3\n"},
        {{"parse", "color", "red@0.5"}, "255 0 0 127\n"},
        {{"parse", "color", "#ff000080"}, "255 0 0 128\n"},
        {{"parse", "duration", "1:02:03.5"}, "3723500000\n"},
        {{"parse", "duration", "-0.25"}, "-250000\n"},
        {{"parse", "time", "2000-01-01T00:00:00Z"}, "946684800000000\n"},
        {{"parse", "layout", "5.1"}, "0x000000000000003f 5.1\n"},
        {{"parse", "layout", "FL+FR+LFE"}, "0x000000000000000b 2.1\n"},
        {{"parse", "timecode", "--rate", "30000/1001", "01:00:00;00"}, "107892 01:00:00;00\n"},
        {{"parse", "timecode", "00:00:01:05", "--rate", "25"}, "30 00:00:01:05\n"},
    };
    for (const auto &c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.args[1] << " " << c.args[2] << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[1] << " " << c.args[2];
    }
    Result r = run({"parse", "color", "nope"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Cannot find color 'nope'"), std::string::npos);
    EXPECT_NE(r.err.find("ekutil: parse color: cannot parse 'nope'"), std::string::npos);
    EXPECT_EQ(run({"parse", "size", "huge"}).status, 1);
    EXPECT_EQ(run({"parse", "layout", "7 speakers"}).status, 1);
    EXPECT_EQ(run({"parse", "timecode", "01:00:00:00"}).status, 2);  // no --rate
    EXPECT_EQ(run({"parse", "size", "1x1", "--rate", "25"}).status, 2);
    EXPECT_EQ(run({"parse", "weight", "3"}).status, 2);
    EXPECT_EQ(run({"parse", "size"}).status, 2);
}

std::string random_bytes(size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string data(size, '\0');
    for (char &c : data)
        c = static_cast<char>(rng());
    return data;
}

std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", value);
    return text;
}

TEST_F(Tool, SumMatchesTheMachinesChecksumTools)
{
    const std::string data = random_bytes(3 * 1048576 + 12345, 1);  // several chunks, odd tail
    spit(path("data.bin"), data);
    spit(path("empty.bin"), "");
    for (const char *algo : {"md5", "sha1", "sha224", "sha256"}) {
        const Result r = run({"sum", algo, path("data.bin"), path("empty.bin")});
        EXPECT_EQ(r.status, 0) << algo;
        const std::string expected =
            shell(std::string(algo) + "sum '" + path("data.bin") + "' '" + path("empty.bin") + "'");
        ASSERT_FALSE(expected.empty()) << algo;
        EXPECT_EQ(r.out, expected) << algo;
    }
    const auto *bytes = reinterpret_cast<const Bytef *>(data.data());
    Result r = run({"sum", "crc32", path("data.bin")});
    EXPECT_EQ(r.out, hex32(static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(data.size())))) + "  " +
                         path("data.bin") + "\n");
    r = run({"sum", "adler32"}, data);  // standard input
    EXPECT_EQ(r.out, hex32(static_cast<uint32_t>(adler32(1, bytes, static_cast<uInt>(data.size())))) + "  -\n");
    r = run({"sum", "crc32", "-"}, "");
    EXPECT_EQ(r.out, "00000000  -\n");

    r = run({"sum", "md5", path("missing"), path("empty.bin")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "d41d8cd98f00b204e9800998ecf8427e  " + path("empty.bin") + "\n");
    EXPECT_NE(r.err.find("missing"), std::string::npos);
    EXPECT_EQ(run({"sum", "md4"}).status, 2);
    EXPECT_EQ(run({"sum"}).status, 2);
}

TEST_F(Tool, Base64RoundTripAndSystemEncoder)
{
    for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{57}, size_t{100000}, size_t{3 * 16384 + 1}}) {
        const std::string data = random_bytes(size, static_cast<unsigned>(size));
        spit(path("in.bin"), data);
        const Result encoded = run({"base64", path("in.bin")});
        EXPECT_EQ(encoded.status, 0);
        EXPECT_EQ(encoded.out, shell("base64 '" + path("in.bin") + "'")) << size;
        const Result decoded = run({"base64", "-d"}, encoded.out);
        EXPECT_EQ(decoded.status, 0) << size;
        EXPECT_EQ(decoded.out, data) << size;
        const Result unwrapped = run({"base64", "-w", "0", path("in.bin")});
        EXPECT_EQ(unwrapped.out, shell("base64 -w 0 '" + path("in.bin") + "'") + "\n") << size;
    }
    EXPECT_EQ(run({"base64", "-d"}, "aGVsbG8=\n").out, "hello");
    EXPECT_EQ(run({"base64", "-d"}, "aGVs\nbG8").out, "hello");  // padding optional
    EXPECT_EQ(run({"base64", "-d"}, "aGVs*G8=").status, 1);
    EXPECT_EQ(run({"base64", "-d"}, "aGVsbG8=aGVs").status, 1);
    EXPECT_EQ(run({"base64", path("missing")}).status, 1);
    EXPECT_EQ(run({"base64", "a", "b"}).status, 2);
}

TEST_F(Tool, Lzo1xDecodesAndNamesItsFlags)
{
    ASSERT_EQ(lzo_init(), LZO_E_OK);
    std::string data;
    for (int i = 0; i < 2000; ++i)
        data += "line " + std::to_string(i % 37) + " of a fairly repetitive text\n";
    std::vector<unsigned char> packed(data.size() + data.size() / 16 + 64 + 3);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    lzo_uint packed_size = 0;
    ASSERT_EQ(lzo1x_1_compress(reinterpret_cast<const unsigned char *>(data.data()), data.size(), packed.data(),
                               &packed_size, work.data()),
              LZO_E_OK);
    spit(path("packed.lzo"), std::string(reinterpret_cast<char *>(packed.data()), packed_size));
    const std::string size = std::to_string(data.size());

    Result r = run({"lzo1x", "-d", "--size", size, path("packed.lzo"), path("out.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(path("out.txt")), data);
    r = run({"lzo1x", "-d", "--size", size}, slurp(path("packed.lzo")));
    EXPECT_EQ(r.out, data);

    r = run({"lzo1x", "-d", "--size", size}, slurp(path("packed.lzo")).substr(0, packed_size / 2));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("input depleted"), std::string::npos) << r.err;
    r = run({"lzo1x", "-d", "--size", "10"}, slurp(path("packed.lzo")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("output full"), std::string::npos) << r.err;

    EXPECT_EQ(run({"lzo1x", "--size", "10"}).status, 2);
    EXPECT_EQ(run({"lzo1x", "-d"}).status, 2);
    EXPECT_EQ(run({"lzo1x", "-d", "--size", "-1"}).status, 2);
}

}  // namespace

// File mapping and temporary files, with their messages under the caller's
// context and level offset.

#define _FILE_OFFSET_BITS 64  // files past 4 GiB on 32-bit systems as well

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ekutil/error.h"
#include "ekutil/file.h"
#include "ekutil/mem.h"
#include "internal/log_context.h"
#include "log_capture.h"
#include "portable.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// At namespace scope because each fixture's parent_ keeps its address. The name "Parent" is what
// the logged prefix must show.
const EKClass parent_class = ek::log_context_class("Parent");

// A scratch directory, removed with what is left in it.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = portable::make_scratch_directory("ek_file_test_");
        // A fatal failure here makes gtest skip the test body, which would otherwise build paths
        // such as "/data" from an empty directory name.
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { portable::remove_tree(dir_); }

    std::string write_file(const std::string &name, const std::string &content)
    {
        const std::string path = dir_ + "/" + name;
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the path is returned. Binary mode keeps Windows from translating line ends.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::string dir_;
    ek::LogContext parent_{&parent_class, 0, nullptr};
};

// The permissions of the mapping that holds address, from the process's map.
std::string mapping_permissions(const void *address)
{
#if defined(_WIN32)
    // The Windows protection is rendered in the notation of /proc/self/maps, so that callers
    // compare one kind of string on each platform.
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(address, &info, sizeof(info)))
        return "";
    return info.Protect == PAGE_READONLY ? "r--p" : info.Protect == PAGE_READWRITE ? "rw-p" : "?";
#endif
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto a = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        uintptr_t start = 0, end = 0;
        char perms[5] = "";
        // A line starts like "1000-3000 r--p": two hexadecimal bounds and four permission letters,
        // which with the terminator fill perms exactly. The end bound is exclusive, so 3000
        // belongs to the next mapping.
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &start, &end, perms) == 3 && a >= start &&
            a < end)
            return perms;
    }
    // An address found in no mapping gives an empty string, which fails the caller's comparison
    // without making substr throw.
    return "";
}

TEST_F(FileTest, MapsAWholeFileReadOnly)
{
    std::string content(10000, '\0');
    // Multiplying by 7 runs through all 256 byte values, zeros and line ends included, so any
    // treatment of the content as text would show. The length is not a multiple of the usual
    // 4096-byte page.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    const std::string path = write_file("data", content);
    LogCapture log;
    uint8_t *buf = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ek_file_map(path.c_str(), &buf, &size, 0, &parent_), 0);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(std::memcmp(buf, content.data(), size), 0);
    // Compares only the read and write letters; the others do not matter here.
    EXPECT_EQ(mapping_permissions(buf).substr(0, 2), "r-");
    EXPECT_TRUE(log.logged().empty());
    // Unmapped before TearDown, since Windows does not delete a file that is still mapped.
    ek_file_unmap(buf, size);
}

TEST_F(FileTest, MappingFailuresAreLoggedUnderTheCaller)
{
    LogCapture log;
    // A non-null start value lets the null check below prove that the call cleared the pointer.
    // The 77 likewise reveals whether the size was written.
    uint8_t *buf = reinterpret_cast<uint8_t *>(&log);
    uint32_t size = 77;

    // A missing file: the negated errno, and its generic text as the reason.
    const std::string missing = dir_ + "/missing";
    // The offset of 8 is added to the message's level, hence EK_LOG_ERROR + 8 below.
    EXPECT_EQ(ek_file_map(missing.c_str(), &buf, &size, 8, &parent_), -ENOENT);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 77u);
    ASSERT_EQ(log.logged().size(), 1u);
    const LoggedMessage &m = log.logged()[0];
    EXPECT_EQ(m.level, EK_LOG_ERROR + 8);
    EXPECT_EQ(m.format, "Cannot read file '%s': %s\n");
    // A stack-held context of class "FILE": the level at 4, the parent at 8
    // on 32-bit targets (8 and 16 on 64-bit ones).
    EXPECT_EQ(m.class_name, "FILE");
    EXPECT_EQ(m.level_field, sizeof(void *) == 4 ? 4 : 8);
    EXPECT_EQ(m.parent_field, sizeof(void *) == 4 ? 8 : 16);
    const std::string prefix = "[Parent @ " + portable::pointer_hex(&parent_) + "] [FILE @ ";
    // The address of the FILE context is unknown to the test, so the expected prefix stops just
    // before it and the rest is searched for separately.
    EXPECT_EQ(m.line.rfind(prefix, 0), 0u) << m.line;
    EXPECT_NE(m.line.find("] Cannot read file '" + missing + "': Error number -2 occurred\n"), std::string::npos)
        << m.line;

    // Nothing to map: an empty file, and every file that is not a regular
    // one. A FIFO without a writer must not make the open wait for one; the
    // alarm turns such a hang into a failure.
#if defined(_WIN32)
    // Windows does not open a directory as a file at all.
    log.clear();
    // This fails at the open, so it returns an errno value and the "Cannot read file" message,
    // unlike the paths in the loop below, which open but cannot be mapped.
    EXPECT_EQ(ek_file_map(dir_.c_str(), &buf, &size, 0, nullptr), -EACCES);
    ASSERT_EQ(log.logged().size(), 1u);
    EXPECT_EQ(log.logged()[0].format, "Cannot read file '%s': %s\n");
    // A device opens, but only files on a disk are mapped.
    const std::string paths[] = {write_file("empty", ""), "NUL"};
#else
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {write_file("empty", ""), dir_, fifo, "/dev/null", "/dev/zero"};
#endif
    for (const std::string &path : paths) {
        // Outside Windows the size is reported even though the mapping fails, and a directory's
        // need not be 0, so it is taken from stat. On Windows 0 is expected.
        uint32_t expected_size = 0;
#if !defined(_WIN32)
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        expected_size = static_cast<uint32_t>(status.st_size);
#endif
        log.clear();
        // The previous pass left buf null, so it is set again for the check to mean something.
        buf = reinterpret_cast<uint8_t *>(&log);
#if !defined(_WIN32)
        alarm(10);
#endif
        // These files open successfully, so there is no errno to pass on and the result is a plain
        // -1.
        EXPECT_EQ(ek_file_map(path.c_str(), &buf, &size, 0, nullptr), -1) << path;
#if !defined(_WIN32)
        // Cancels the pending alarm, which would otherwise end the process during some later test.
        alarm(0);
#endif
        EXPECT_EQ(buf, nullptr);
        EXPECT_EQ(size, expected_size) << path;
        ASSERT_EQ(log.logged().size(), 1u);
        // The same text is expected on each platform, although CreateFileMapping is a Windows
        // function.
        EXPECT_EQ(log.logged()[0].format, "Error occurred in CreateFileMapping()\n") << path;
        EXPECT_EQ(log.logged()[0].level, EK_LOG_ERROR);
    }
}

TEST_F(FileTest, NullArgumentsAreRefusedUnlogged)
{
    LogCapture log;
    const std::string path = write_file("data", "abc");
    uint8_t *buf = reinterpret_cast<uint8_t *>(&log);
    uint32_t size = 77;
    // Even with a null path the output pointer is cleared, while size keeps its 77 through all
    // three calls.
    EXPECT_EQ(ek_file_map(nullptr, &buf, &size, 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(ek_file_map(path.c_str(), nullptr, &size, 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(ek_file_map(path.c_str(), &buf, nullptr, 0, nullptr), EKERROR(EINVAL));
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(ek_tempfile("pass", nullptr, 0, nullptr), EKERROR(EINVAL));
    EXPECT_TRUE(log.logged().empty());
}

TEST_F(FileTest, FilesTooLargeToDescribeAreRefused)
{
    // A sparse file one byte past what a 32-bit size holds.
    const std::string path = dir_ + "/huge";
#if defined(_WIN32)
    const int fd = _open(path.c_str(), _O_CREAT | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd, 0);
    const bool sized = _chsize_s(fd, int64_t{1} << 32) == 0;
#else
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // One shifted by 32 is 4294967296, while a uint32_t ends at 4294967295. The shifted value must
    // have a 64-bit type, as shifting a plain int that far is undefined. Extending by truncation
    // writes no data.
    const bool sized = ftruncate(fd, off_t{1} << 32) == 0;
#endif
    // Closed before the skip below, so the descriptor is released on both ways out.
    close(fd);
    // A file system may refuse such a length, which says nothing about the mapping code, so the
    // test is skipped and not failed.
    if (!sized)
        GTEST_SKIP() << "no sparse files here";
    LogCapture log;
    uint8_t *buf = nullptr;
    uint32_t size = 77;
    // Cut to 32 bits this length would be 0 and look like an empty file, so the distinct error
    // code matters.
    EXPECT_EQ(ek_file_map(path.c_str(), &buf, &size, 0, nullptr), EKERROR(EOVERFLOW));
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 77u);
    ASSERT_EQ(log.logged().size(), 1u);
    EXPECT_EQ(log.logged()[0].format, "Error occurred in fstat(): %s\n");
}

// Sets a variable for the lifetime of the object and puts the earlier state back in the
// destructor, also when an ASSERT leaves the test early. Only the pointer to the name is kept, so
// the name must outlive the object.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char *name, const char *value) : name_(name)
    {
        // The old value is copied before setenv runs, because that call may invalidate the pointer
        // getenv returned.
        if (const char *old = std::getenv(name))
            old_ = old, had_ = true;
        setenv(name, value, 1);
    }
    ~EnvironmentVariable()
    {
        // A variable that was unset is removed again, which an empty old_ alone could not tell
        // from one set to an empty string.
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::string old_;
    bool had_ = false;
};

TEST_F(FileTest, TemporaryFilesAreNewPrivateAndDistinct)
{
    // Points temporary files at the scratch directory, so TearDown removes them.
    EnvironmentVariable tmpdir(portable::temp_directory_variable, dir_.c_str());
    char *first = nullptr, *second = nullptr;
    const int a = ek_tempfile("pass", &first, 0, nullptr);
    const int b = ek_tempfile("pass", &second, 0, nullptr);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STRNE(first, second);
    for (const char *name : {first, second}) {
        EXPECT_EQ(std::string(name).rfind(dir_ + "/pass", 0), 0u) << name;
        struct stat status;
        ASSERT_EQ(stat(name, &status), 0);
#if defined(_WIN32)
        // Windows knows only read-only or not; the owner may read and write.
        EXPECT_EQ(status.st_mode & 0600, 0600u);
#else
        // Read and write for the owner, nothing for group or others.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
#endif
        EXPECT_TRUE(S_ISREG(status.st_mode));
    }
    // Writing, seeking back and reading through one descriptor shows that it is open in both
    // directions.
    EXPECT_EQ(write(a, "x", 1), 1);
    EXPECT_EQ(lseek(a, 0, SEEK_SET), 0);
    char c = 0;
    EXPECT_EQ(read(a, &c, 1), 1);
    EXPECT_EQ(c, 'x');
    close(a);
    close(b);
    // The names belong to the caller and are released with ek_free.
    ek_free(first);
    ek_free(second);
}

TEST_F(FileTest, TemporaryFileNameWithoutMemory)
{
    EnvironmentVariable tmpdir(portable::temp_directory_variable, dir_.c_str());
    LogCapture log;
    // The cap must be smaller than the memory for the file name, scratch directory included, for
    // the allocation to fail.
    ek_max_alloc(16);
    char *name = reinterpret_cast<char *>(&log);
    const int ret = ek_tempfile("pass", &name, 0, nullptr);
    // Lifted before the checks, so that a failing ASSERT cannot leave the low cap in place for
    // later tests.
    ek_max_alloc(2147483647);
    EXPECT_EQ(ret, EKERROR(ENOMEM));
    EXPECT_EQ(name, nullptr);
    ASSERT_EQ(log.logged().size(), 1u);
    EXPECT_EQ(log.logged()[0].format, "ql_tempfile: Cannot allocate file name\n");
}

TEST_F(FileTest, TemporaryFilesFallBackToTheCurrentDirectory)
{
    const std::string missing = dir_ + "/no/such/dir";
    EnvironmentVariable tmpdir(portable::temp_directory_variable, missing.c_str());
    // The current directory is shared by the whole process, so it is saved here and must be
    // restored before the test ends.
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);

    LogCapture log;
    char *name = nullptr;
    const int fd = ek_tempfile("log", &name, 0, nullptr);
    EXPECT_GE(fd, 0);
    ASSERT_NE(name, nullptr);
    // The relative "./" prefix shows that the fallback was used, and the empty log that the failed
    // first attempt is not reported.
    EXPECT_EQ(std::string(name).rfind("./log", 0), 0u) << name;
    EXPECT_TRUE(log.logged().empty());
    close(fd);
    ek_free(name);

#if defined(_WIN32)
    // Windows cannot remove a process's current directory.
    ASSERT_EQ(chdir(old_cwd), 0);
    return;
#endif
    // With the current directory gone as well, the open fails and is logged;
    // the name stays the caller's.
    const std::string gone = dir_ + "/gone";
    ASSERT_TRUE(std::filesystem::create_directory(gone));
    ASSERT_EQ(chdir(gone.c_str()), 0);
    // On POSIX systems such as Linux the process may remove the directory it stands in. Creating a
    // file relative to it then fails with ENOENT.
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    name = nullptr;
    EXPECT_EQ(ek_tempfile("log", &name, 8, &parent_), -ENOENT);
    // The name is handed out although the open failed, so the caller has to free it in this case
    // too.
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(log.logged().size(), 1u);
    EXPECT_EQ(log.logged()[0].format, "ql_tempfile: Cannot open temporary file %s\n");
    EXPECT_EQ(log.logged()[0].level, EK_LOG_WARNING);
    EXPECT_NE(log.logged()[0].line.find(name), std::string::npos);
    ek_free(name);
    // getcwd gave an absolute path, so this works even from a directory that no longer exists.
    ASSERT_EQ(chdir(old_cwd), 0);
}

}  // namespace

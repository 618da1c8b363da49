/*
 * Reads a command's input as raw bytes, from a file it opens and closes itself or from standard
 * input, which it leaves open. open() has to succeed before a read, as the reads use stream_
 * unchecked. A failed read stores an errno value in error_, which failed() and error() then
 * report.
 */
#include "io.h"

#include <cerrno>
#include <cstring>

#include "platform.h"

namespace ektool {

namespace {

// errno when the C library set one, else a plain input/output error.
int read_errno() { return errno ? errno : EIO; }

}  // namespace

Input::~Input()
{
    if (owned_)
        std::fclose(stream_);
}

bool Input::open(const char *path)
{
    if (!path || !std::strcmp(path, "-")) {
        stream_ = stdin;
        name_.assign(1, '-');
        return true;
    }
    name_ = path;
    errno = 0;
    stream_ = std::fopen(path, "rb");
    owned_ = stream_ != nullptr;
    if (!stream_)
        error_ = open_error(path, read_errno());
    return stream_ != nullptr;
}

size_t Input::read(uint8_t *buffer, size_t size)
{
    errno = 0;
    const size_t n = std::fread(buffer, 1, size, stream_);
    if (n < size && std::ferror(stream_))
        error_ = read_errno();
    return n;
}

bool Input::read_line(std::string &line)
{
    line.clear();
    errno = 0;
    int c;
    while ((c = std::getc(stream_)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n')
            return true;
    }
    if (std::ferror(stream_)) {
        error_ = read_errno();
        return false;
    }
    // A last line without a line feed still counts; only an end of input with nothing read gives
    // false.
    return !line.empty();
}

bool Input::read_all(std::vector<uint8_t> &data)
{
    uint8_t buffer[1 << 16];
    size_t n;
    while ((n = read(buffer, sizeof(buffer))) > 0)
        data.insert(data.end(), buffer, buffer + n);
    return !failed();
}

}  // namespace ektool

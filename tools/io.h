// Input files for the commands: a named file, or standard input for "-".
#ifndef EKUTIL_TOOLS_IO_H
#define EKUTIL_TOOLS_IO_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ektool {

class Input {
public:
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input();

    // Opens path, standard input for null or "-". False with error() set.
    bool open(const char *path);

    // As many bytes as fit, fewer only at the end of the input or on an
    // error (failed() tells which).
    size_t read(uint8_t *buffer, size_t size);
    // The next line with its line feed (none at the end of the input);
    // false when nothing is left or on an error.
    bool read_line(std::string &line);
    // Everything that is left.
    bool read_all(std::vector<uint8_t> &data);

    bool failed() const { return error_ != 0; }
    int error() const { return error_; }
    // "-" for standard input.
    const std::string &name() const { return name_; }
    std::FILE *stream() const { return stream_; }

private:
    std::FILE *stream_ = nullptr;
    bool owned_ = false;
    int error_ = 0;
    std::string name_;
};

}  // namespace ektool

#endif

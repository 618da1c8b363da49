// Writes the seed corpora of the LZO targets: streams that liblzo2 made at
// both levels from inputs of several kinds, as fuzz/corpus/lzo/<name> (two
// bytes of output size, then the stream) and fuzz/corpus/lzo_diff/<name>
// (the mode byte, two bytes of output size, then the stream or the data).
// Run it from the fuzz build on the source tree's corpus directory:
//   build/fuzz/fuzz/lzo_seeds fuzz/corpus

#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

struct Sample {
    const char *name;
    Bytes data;
};

std::vector<Sample> samples()
{
    std::mt19937 rng(2024);
    auto random_bytes = [&](size_t n, unsigned alphabet) {
        Bytes b(n);
        for (auto &c : b)
            c = static_cast<unsigned char>(rng() % alphabet);
        return b;
    };
    std::vector<Sample> out;
    const char text[] = "It was the best of times, it was the worst of times, it was the age of wisdom, "
                        "it was the age of foolishness, it was the epoch of belief, it was the epoch of "
                        "incredulity, it was the season of Light, it was the season of Darkness.";
    out.push_back({"text", Bytes(text, text + sizeof(text) - 1)});
    out.push_back({"run", Bytes(1500, 'z')});
    out.push_back({"random", random_bytes(700, 256)});
    out.push_back({"short_periods", random_bytes(1200, 3)});
    out.push_back({"one_byte", Bytes{'x'}});
    Bytes far = random_bytes(300, 256);
    const Bytes filler = random_bytes(2400, 16);
    Bytes block = far;
    far.insert(far.end(), filler.begin(), filler.end());
    far.insert(far.end(), block.begin(), block.end());
    out.push_back({"far_repeat", far});
    return out;
}

bool write_file(const std::string &path, const Bytes &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

Bytes compress(const Bytes &input, bool best)
{
    Bytes out(input.size() + input.size() / 16 + 64 + 3);
    Bytes work(best ? LZO1X_999_MEM_COMPRESS : LZO1X_1_MEM_COMPRESS);
    lzo_uint out_len = out.size();
    const int rc = best ? lzo1x_999_compress(input.data(), input.size(), out.data(), &out_len, work.data())
                        : lzo1x_1_compress(input.data(), input.size(), out.data(), &out_len, work.data());
    if (rc != LZO_E_OK)
        return {};
    out.resize(out_len);
    return out;
}

// The output size as the targets read it: 1 + the two bytes (lzo_fuzz) or
// exactly the two bytes plus one (lzo_diff_fuzz's raw mode).
Bytes with_size(std::initializer_list<unsigned char> head, size_t out_size, const Bytes &body)
{
    Bytes b(head);
    const size_t field = out_size - 1;
    b.push_back(static_cast<unsigned char>(field & 0xFF));
    b.push_back(static_cast<unsigned char>(field >> 8));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2 || lzo_init() != LZO_E_OK) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    for (const Sample &s : samples()) {
        for (bool best : {false, true}) {
            const Bytes stream = compress(s.data, best);
            if (stream.empty())
                return 1;
            const std::string name = std::string(s.name) + (best ? "_999" : "_1");
            // The compressing modes of lzo_diff_fuzz (1 and 2) take the data
            // itself, with room for all of it.
            if (!write_file(dir + "/lzo/" + name, with_size({}, s.data.size(), stream)) ||
                !write_file(dir + "/lzo_diff/" + name, with_size({0}, s.data.size(), stream)) ||
                !write_file(dir + "/lzo_diff/" + name + "_data",
                            with_size({static_cast<unsigned char>(best ? 2 : 1)}, 1, s.data)))
                return 1;
        }
    }
    return 0;
}

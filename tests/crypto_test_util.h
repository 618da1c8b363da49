// Helpers shared by the checksum, hash and cipher tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

inline std::string hex(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::vector<uint8_t> unhex(const std::string &s)
{
    std::vector<uint8_t> v;
    for (size_t i = 0; i + 1 < s.size(); i += 2)
        v.push_back(static_cast<uint8_t>(std::stoul(s.substr(i, 2), nullptr, 16)));
    return v;
}

// Caller memory for a context of the exported size, 8-byte aligned as callers
// must allocate it.
template <typename Record>
struct CallerContext {
    explicit CallerContext(int size) : storage((static_cast<size_t>(size) + 7) / 8) {}
    Record *get() { return reinterpret_cast<Record *>(storage.data()); }
    std::vector<uint64_t> storage;
};

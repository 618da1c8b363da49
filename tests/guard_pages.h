// Memory between two inaccessible pages, for buffers placed against either:
// a read or write one byte past the end or before the start faults in any
// build. The sanitizers see ordinary loads, but not every vector load (the
// ARM structure loads, for one), and none under an emulator that cannot
// run them.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

class GuardPages {
public:
    // Room for buffers of up to size bytes.
    explicit GuardPages(size_t size)
    {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
#else
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
        room_ = (size + page_ - 1) / page_ * page_;
        const size_t total = room_ + 2 * page_;
#if defined(_WIN32)
        void *p = VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        DWORD old;
        const bool guarded = p && VirtualProtect(p, page_, PAGE_NOACCESS, &old) &&
                             VirtualProtect(static_cast<uint8_t *>(p) + page_ + room_, page_, PAGE_NOACCESS, &old);
#else
        void *p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            p = nullptr;
        const bool guarded = p && mprotect(p, page_, PROT_NONE) == 0 &&
                             mprotect(static_cast<uint8_t *>(p) + page_ + room_, page_, PROT_NONE) == 0;
#endif
        base_ = static_cast<uint8_t *>(p);
        ready_ = guarded;
    }
    ~GuardPages()
    {
        if (!base_)
            return;
#if defined(_WIN32)
        VirtualFree(base_, 0, MEM_RELEASE);
#else
        munmap(base_, room_ + 2 * page_);
#endif
    }
    GuardPages(const GuardPages &) = delete;
    GuardPages &operator=(const GuardPages &) = delete;

    // Whether the pages are there and guarded.
    bool ready() const { return ready_; }
    // n bytes (at most the size asked for) that end at the trailing page.
    uint8_t *ending(size_t n) { return base_ + page_ + room_ - n; }
    // Bytes that start at the end of the leading page.
    uint8_t *starting() { return base_ + page_; }

private:
    size_t page_ = 0, room_ = 0;
    uint8_t *base_ = nullptr;
    bool ready_ = false;
};

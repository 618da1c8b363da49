// CRCs and Adler-32 beside ISA-L, libdeflate, zlib and a slice-by-8 loop over
// the caller's own table, at 16 B, 64 B, 188 B, 1 KiB and 1 MiB.
//
// Each case is the whole operation a user makes for one input (initial
// value, update, final inversion where the convention has one), with a
// predefined table fetched once as a caller keeps it. Below 1 MiB an
// iteration runs 16 inputs in turn, each at its own alignment. Run with
//   --benchmark_min_warmup_time=0.3 --benchmark_min_time=0.1
//   --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   --benchmark_enable_random_interleaving=true
// so that ours and the peers are measured in batches interleaved with each
// other, each after running long enough for the processor to settle (the
// first tenths of a second of vector code can run at half speed), and
// compare the medians, or the "min" rows (the fastest batch, the least
// disturbed on a shared machine).
//
// Settings of our code: "ek" uses the kernels this processor selects,
// "ek_portable" forces the flags to 0, "ek_no_vpclmul" hides VPCLMULQDQ,
// VAES and AVX-512 (a processor with PCLMULQDQ, AVX2 and BMI2 only) and
// "ek_no_avx512" hides AVX-512 alone. ISA-L's own per-instruction-set entry
// points are measured where its library exports them and this processor can
// run them.

#include <benchmark/benchmark.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "ekutil/adler32.h"
#include "ekutil/cpu.h"
#include "ekutil/crc.h"
#include "internal/kernels.h"
#if defined(__x86_64__) || defined(__i386__)
#include "x86/cpu_features.h"
#endif

// ISA-L's entry points for one instruction set each; weak, so a build of the
// library that lacks one only loses that row.
extern "C" {
#define EK_ISAL_ENTRY(name) uint32_t name(uint32_t, const unsigned char *, uint64_t) __attribute__((weak))
EK_ISAL_ENTRY(crc32_gzip_refl_by8);
EK_ISAL_ENTRY(crc32_gzip_refl_by8_02);
EK_ISAL_ENTRY(crc32_gzip_refl_by16_10);
EK_ISAL_ENTRY(crc32_ieee_01);
EK_ISAL_ENTRY(crc32_ieee_02);
EK_ISAL_ENTRY(crc32_ieee_by4);
EK_ISAL_ENTRY(crc32_ieee_by16_10);
EK_ISAL_ENTRY(adler32_sse);
EK_ISAL_ENTRY(adler32_avx2_4);
#undef EK_ISAL_ENTRY
}

namespace {

// ---------------------------------------------------------------- settings

struct Setting {
    const char *name;
    int flags;          // forced for the run
    uint32_t features;  // kernel feature limit for the run
};

#if defined(__x86_64__) || defined(__i386__)
constexpr uint32_t avx512_bits = ek::x86::avx512f | ek::x86::avx512bw | ek::x86::avx512vl;
constexpr uint32_t wide_bits = avx512_bits | ek::x86::vpclmulqdq | ek::x86::vaes;
#else
constexpr uint32_t avx512_bits = 0, wide_bits = 0;
#endif

class ApplySetting {
public:
    explicit ApplySetting(const Setting &s)
    {
        ek_force_cpu_flags(s.flags);
        ek::limit_kernel_features(s.features);
    }
    ~ApplySetting()
    {
        ek_force_cpu_flags(ql_get_cpu_flags_x86());
        ek::limit_kernel_features(~0u);
    }
};

// ---------------------------------------------------------------- inputs

constexpr size_t small_sizes[] = {16, 64, 188, 1024};
constexpr size_t large_size = size_t{1} << 20;
constexpr int inputs_per_iteration = 16;

const std::vector<uint8_t> &data()
{
    static const std::vector<uint8_t> bytes = pseudo_random_bytes(large_size + 64, 12345);
    return bytes;
}

// One input per call: the whole operation for that input.
using Checksum = uint32_t (*)(const uint8_t *p, size_t n);

void run(benchmark::State &state, Checksum f, const Setting *setting, size_t size)
{
    const ApplySetting applied(setting ? *setting : Setting{"", ql_get_cpu_flags_x86(), ~0u});
    const uint8_t *base = data().data();
    // Small inputs start one byte apart modulo 16, a fresh line each.
    const int count = size == large_size ? 1 : inputs_per_iteration;
    const size_t stride = size == large_size ? 0 : ((size + 63) & ~size_t{63}) + 1;
    uint32_t sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            sink ^= f(base + i * stride, size);
        benchmark::DoNotOptimize(sink);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(size));
}

// ---------------------------------------------------------------- slice-by-8

// The usual eight-table loop over the byte table of one of our tables: the
// peer a caller with only a table would write. The byte step is the one
// ek_crc uses for both bit orders, so one loop serves every table.
struct SliceBy8 {
    uint32_t t[8][256];

    explicit SliceBy8(const EKCRC *table)
    {
        for (int i = 0; i < 256; ++i)
            t[0][i] = table[i];
        for (int j = 1; j < 8; ++j)
            for (int i = 0; i < 256; ++i)
                t[j][i] = (t[j - 1][i] >> 8) ^ t[0][t[j - 1][i] & 0xFF];
    }

    uint32_t update(uint32_t crc, const uint8_t *p, size_t n) const
    {
        while (n >= 8) {
            uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + 4, 4);
            lo ^= crc;
            crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
                  t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
            p += 8;
            n -= 8;
        }
        while (n--)
            crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
        return crc;
    }
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the slice-by-8 peer loads words little-endian");

// ---------------------------------------------------------------- CRC rows

// A CRC row: our table and the initial value the convention starts from.
struct CrcRow {
    const char *name;
    const EKCRC *table;
    uint32_t initial;
    const SliceBy8 *slice;
};

// Caller tables, filled once before any benchmark runs.
EKCRC crc32c_le_extended[1024];  // CRC-32C (Castagnoli), extended form
EKCRC crc24_plain[257];          // CRC-24 (0x864CFB), MSB-first
EKCRC crc16_t10dif_plain[257];   // CRC-16 of T10-DIF (0x8BB7), MSB-first
EKCRC crc12_le_plain[257];       // a 12-bit reflected CRC (0x80F reflected)

std::vector<CrcRow> &crc_rows()
{
    static std::vector<CrcRow> rows;
    return rows;
}

template <int Row>
uint32_t ek_row(const uint8_t *p, size_t n)
{
    const CrcRow &r = crc_rows()[Row];
    return ek_crc(r.table, r.initial, p, n);
}

template <int Row>
uint32_t slice_row(const uint8_t *p, size_t n)
{
    const CrcRow &r = crc_rows()[Row];
    return r.slice->update(r.initial, p, n);
}

// The predefined tables, fetched once as a caller keeps them.
const EKCRC *const crc32_le_table = ek_crc_get_table(EK_CRC_ID_32_LE);
const EKCRC *const crc32_table = ek_crc_get_table(EK_CRC_ID_32);

uint32_t crc32_le_ek(const uint8_t *p, size_t n)
{
    return ~ek_crc(crc32_le_table, 0xFFFFFFFF, p, n);
}
uint32_t crc32_le_zlib(const uint8_t *p, size_t n)
{
    return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n)));
}
uint32_t crc32_le_libdeflate(const uint8_t *p, size_t n)
{
    return libdeflate_crc32(0, p, n);
}

// The MSB-first CRC-32 as ISA-L states it: preset to ones, inverted after.
uint32_t crc32_ek(const uint8_t *p, size_t n)
{
    return ~__builtin_bswap32(ek_crc(crc32_table, 0xFFFFFFFF, p, n));
}

uint32_t crc16_t10dif_ek(const uint8_t *p, size_t n)
{
    return __builtin_bswap16(static_cast<uint16_t>(ek_crc(crc16_t10dif_plain, 0, p, n)));
}
uint32_t crc16_t10dif_isal(const uint8_t *p, size_t n)
{
    return crc16_t10dif(0, p, n);
}

template <uint32_t (*Entry)(uint32_t, const unsigned char *, uint64_t)>
uint32_t isal_crc(const uint8_t *p, size_t n)
{
    return Entry(0, p, n);
}

// ---------------------------------------------------------------- Adler-32

uint32_t adler32_ek(const uint8_t *p, size_t n)
{
    return ek_adler32_update(1, p, static_cast<unsigned>(n));
}
uint32_t adler32_zlib(const uint8_t *p, size_t n)
{
    return static_cast<uint32_t>(adler32(1, p, static_cast<uInt>(n)));
}
uint32_t adler32_libdeflate(const uint8_t *p, size_t n)
{
    return libdeflate_adler32(1, p, n);
}
template <uint32_t (*Entry)(uint32_t, const unsigned char *, uint64_t)>
uint32_t isal_adler(const uint8_t *p, size_t n)
{
    return Entry(1, p, n);
}

// ---------------------------------------------------------------- registration

bool runs_avx512_vpclmul()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
}

struct Implementation {
    const char *name;
    Checksum f;
    bool ours;  // run once per setting of our code
};

void register_row(const char *row, std::vector<Implementation> impls)
{
    // Settings live as long as the benchmarks that point to them.
    static const Setting settings[] = {
        {"ek", 0, ~0u},
        {"ek_no_avx512", 0, ~avx512_bits},
        {"ek_no_vpclmul", 0, ~wide_bits},
        {"ek_portable", 0, ~0u},
    };
    const int detected = ql_get_cpu_flags_x86();
    static Setting resolved[4];
    for (int i = 0; i < 4; ++i) {
        resolved[i] = settings[i];
        resolved[i].flags = i == 3 ? 0 : detected;
    }
    std::vector<size_t> sizes(std::begin(small_sizes), std::end(small_sizes));
    sizes.push_back(large_size);
    for (size_t size : sizes)
        for (const Implementation &impl : impls) {
            if (!impl.f)
                continue;
            for (int s = 0; s < (impl.ours ? 4 : 1); ++s) {
                const std::string name = std::string(row) + "/" + (impl.ours ? resolved[s].name : impl.name) +
                                         "/" + std::to_string(size);
                const Setting *setting = impl.ours ? &resolved[s] : nullptr;
                benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &st) {
                    run(st, impl.f, setting, size);
                })->ComputeStatistics("min", [](const std::vector<double> &v) {
                    return *std::min_element(v.begin(), v.end());
                });
            }
        }
}

template <uint32_t (*Entry)(uint32_t, const unsigned char *, uint64_t)>
Checksum if_present(bool runnable = true)
{
    return Entry && runnable ? &isal_crc<Entry> : nullptr;
}

int register_all()
{
    ek_crc_init(crc32c_le_extended, 1, 32, 0x82F63B78, sizeof(crc32c_le_extended));
    ek_crc_init(crc24_plain, 0, 24, 0x864CFB, sizeof(crc24_plain));
    ek_crc_init(crc16_t10dif_plain, 0, 16, 0x8BB7, sizeof(crc16_t10dif_plain));
    ek_crc_init(crc12_le_plain, 1, 12, 0xF01, sizeof(crc12_le_plain));

    // Rows 0.. are walked by index in the templates above.
    static const SliceBy8 s16_8005(ek_crc_get_table(EK_CRC_ID_16_8005)), s16_1021(ek_crc_get_table(EK_CRC_ID_16_1021)),
        s8(ek_crc_get_table(EK_CRC_ID_8)), s32c(crc32c_le_extended), s24(crc24_plain), s16t(crc16_t10dif_plain),
        s12(crc12_le_plain);
    crc_rows() = {
        {"crc16_8005", ek_crc_get_table(EK_CRC_ID_16_8005), 0, &s16_8005},
        {"crc16_1021", ek_crc_get_table(EK_CRC_ID_16_1021), 0xFFFF, &s16_1021},
        {"crc8", ek_crc_get_table(EK_CRC_ID_8), 0, &s8},
        {"caller_crc32c_le_extended", crc32c_le_extended, 0xFFFFFFFF, &s32c},
        {"caller_crc24", crc24_plain, 0xFFFFFFFF & 0x00FFFFFF, &s24},
        {"caller_crc16_t10dif", crc16_t10dif_plain, 0, &s16t},
        {"caller_crc12_le", crc12_le_plain, 0, &s12},
    };

    const bool wide = runs_avx512_vpclmul();
    register_row("crc32_le", {{"ek", crc32_le_ek, true},
                              {"isal", &isal_crc<crc32_gzip_refl>, false},
                              {"isal_by8", if_present<crc32_gzip_refl_by8>(), false},
                              {"isal_by8_02", if_present<crc32_gzip_refl_by8_02>(), false},
                              {"isal_by16_10", if_present<crc32_gzip_refl_by16_10>(wide), false},
                              {"libdeflate", crc32_le_libdeflate, false},
                              {"zlib", crc32_le_zlib, false}});
    register_row("crc32", {{"ek", crc32_ek, true},
                           {"isal", &isal_crc<crc32_ieee>, false},
                           {"isal_01", if_present<crc32_ieee_01>(), false},
                           {"isal_02", if_present<crc32_ieee_02>(), false},
                           {"isal_by4", if_present<crc32_ieee_by4>(), false},
                           {"isal_by16_10", if_present<crc32_ieee_by16_10>(wide), false}});
    const Checksum ek_rows[] = {ek_row<0>, ek_row<1>, ek_row<2>, ek_row<3>, ek_row<4>, ek_row<5>, ek_row<6>};
    const Checksum slice_rows[] = {slice_row<0>, slice_row<1>, slice_row<2>, slice_row<3>,
                                   slice_row<4>, slice_row<5>, slice_row<6>};
    for (size_t r = 0; r < crc_rows().size(); ++r) {
        std::vector<Implementation> impls = {{"ek", ek_rows[r], true}, {"slice8", slice_rows[r], false}};
        if (r == 5) {
            // The same CRC through ISA-L, in its own convention.
            impls[0].f = crc16_t10dif_ek;
            impls.push_back({"isal", crc16_t10dif_isal, false});
        }
        register_row(crc_rows()[r].name, impls);
    }
    register_row("adler32", {{"ek", adler32_ek, true},
                             {"libdeflate", adler32_libdeflate, false},
                             {"isal", &isal_adler<isal_adler32>, false},
                             {"isal_avx2_4",
                              adler32_avx2_4 && __builtin_cpu_supports("avx2") ? &isal_adler<adler32_avx2_4> : nullptr,
                              false},
                             {"zlib", adler32_zlib, false}});
    return 0;
}

const int registered = register_all();

}  // namespace

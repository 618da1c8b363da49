// 128-bit integers for the tests' exact oracles: the compiler's own where it
// has them (64-bit targets), else a portable stand-in built from two 64-bit
// halves with the same two's-complement results, so the oracles build on
// 32-bit targets too.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

namespace wide {

// Two's complement over high:low; Signed chooses division, comparison and
// printing.
template <bool Signed>
class Int128 {
public:
    constexpr Int128() = default;
    // From any integer, sign-extended as C++ converts to a 128-bit type.
    template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    constexpr Int128(T v)
        : high_(std::is_signed_v<T> && v < 0 ? ~uint64_t{0} : 0), low_(static_cast<uint64_t>(v))
    {
    }
    static constexpr Int128 from_halves(uint64_t high, uint64_t low)
    {
        Int128 r;
        r.high_ = high;
        r.low_ = low;
        return r;
    }
    template <bool Other>
    constexpr explicit Int128(Int128<Other> v) : high_(v.high()), low_(v.low())
    {
    }

    constexpr uint64_t high() const { return high_; }
    constexpr uint64_t low() const { return low_; }
    // The low bits, as C++ converts a 128-bit value to a narrower integer.
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    constexpr explicit operator T() const
    {
        return static_cast<T>(low_);
    }
    constexpr explicit operator bool() const { return high_ || low_; }

    constexpr bool negative() const { return Signed && (high_ >> 63); }

    friend constexpr Int128 operator+(Int128 a, Int128 b)
    {
        const uint64_t low = a.low_ + b.low_;
        return from_halves(a.high_ + b.high_ + (low < a.low_), low);
    }
    friend constexpr Int128 operator-(Int128 a) { return Int128(0) - a; }
    friend constexpr Int128 operator-(Int128 a, Int128 b)
    {
        return from_halves(a.high_ - b.high_ - (a.low_ < b.low_), a.low_ - b.low_);
    }
    friend constexpr Int128 operator*(Int128 a, Int128 b)
    {
        // The low 128 bits of the product, from 32-bit pieces of the low
        // halves plus the cross terms that reach the high half.
        const uint64_t a0 = a.low_ & 0xFFFFFFFFu, a1 = a.low_ >> 32, b0 = b.low_ & 0xFFFFFFFFu, b1 = b.low_ >> 32;
        const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
        const uint64_t low = (middle << 32) | (p00 & 0xFFFFFFFFu);
        const uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32) + a.high_ * b.low_ + a.low_ * b.high_;
        return from_halves(high, low);
    }
    // A shift by 0..127 bits, as C++ shifts a 128-bit value left.
    friend constexpr Int128 operator<<(Int128 a, int shift)
    {
        if (shift == 0)
            return a;
        if (shift >= 64)
            return from_halves(a.low_ << (shift - 64), 0);
        return from_halves(a.high_ << shift | a.low_ >> (64 - shift), a.low_ << shift);
    }
    friend constexpr Int128 operator/(Int128 a, Int128 b) { return divide(a, b).first; }
    friend constexpr Int128 operator%(Int128 a, Int128 b) { return divide(a, b).second; }

    constexpr Int128 &operator+=(Int128 b) { return *this = *this + b; }
    constexpr Int128 &operator-=(Int128 b) { return *this = *this - b; }
    constexpr Int128 &operator*=(Int128 b) { return *this = *this * b; }
    constexpr Int128 &operator/=(Int128 b) { return *this = *this / b; }
    constexpr Int128 &operator%=(Int128 b) { return *this = *this % b; }

    friend constexpr bool operator==(Int128 a, Int128 b) { return a.high_ == b.high_ && a.low_ == b.low_; }
    friend constexpr bool operator<(Int128 a, Int128 b)
    {
        if (a.high_ != b.high_) {
            if constexpr (Signed)
                return static_cast<int64_t>(a.high_) < static_cast<int64_t>(b.high_);
            return a.high_ < b.high_;
        }
        return a.low_ < b.low_;
    }
    friend constexpr bool operator>(Int128 a, Int128 b) { return b < a; }
    friend constexpr bool operator<=(Int128 a, Int128 b) { return !(b < a); }
    friend constexpr bool operator>=(Int128 a, Int128 b) { return !(a < b); }

    friend std::ostream &operator<<(std::ostream &out, Int128 v)
    {
        std::string digits;
        const bool minus = v.negative();
        Int128<false> m(minus ? -v : v);
        do {
            const auto [q, r] = Int128<false>::divide(m, Int128<false>(10));
            digits.insert(digits.begin(), static_cast<char>('0' + r.low()));
            m = q;
        } while (m);
        return out << (minus ? "-" : "") << digits;
    }

    struct Division {
        Int128 first, second;
    };

    // Truncating division with its remainder, as C++ divides; b != 0.
    static constexpr Division divide(Int128 a, Int128 b)
    {
        const bool negative_quotient = a.negative() != b.negative();
        const bool negative_remainder = a.negative();
        const Int128 n = a.negative() ? -a : a, d = b.negative() ? -b : b;
        uint64_t qh = 0, ql = 0, rh = 0, rl = 0;
        for (int bit = 127; bit >= 0; --bit) {
            rh = (rh << 1) | (rl >> 63);
            rl = (rl << 1) | (((bit >= 64 ? n.high_ >> (bit - 64) : n.low_ >> bit)) & 1);
            if (rh > d.high_ || (rh == d.high_ && rl >= d.low_)) {
                const uint64_t borrow = rl < d.low_;
                rl -= d.low_;
                rh -= d.high_ + borrow;
                if (bit >= 64)
                    qh |= uint64_t{1} << (bit - 64);
                else
                    ql |= uint64_t{1} << bit;
            }
        }
        const Int128 q = from_halves(qh, ql), r = from_halves(rh, rl);
        return {negative_quotient ? -q : q, negative_remainder ? -r : r};
    }

private:
    uint64_t high_ = 0;
    uint64_t low_ = 0;
};

using PortableInt128 = Int128<true>;
using PortableUInt128 = Int128<false>;

}  // namespace wide

#if defined(__SIZEOF_INT128__)
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;
#else
using i128 = wide::PortableInt128;
using u128 = wide::PortableUInt128;
#endif

#include "base/DeflateStreamEnd.h"

#include <algorithm>
#include <array>

namespace brushlight {

namespace {

constexpr int kMaxCodeLength = 15;

// Reads bits least significant first, as deflate packs them, through a
// 64-bit buffer refilled eight bytes at a time; past the end it reads zeros
// and overrun() turns true.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    // Makes at least count (at most 56) bits ready for peek and skip.
    void need(int count) noexcept
    {
        if (count_ >= count)
            return;
        if (next_ + 8 <= size_) {
            std::uint64_t word = 0;
            for (int i = 7; i >= 0; --i) // a little-endian load of eight bytes
                word = (word << 8) | data_[next_ + static_cast<std::size_t>(i)];
            // The bytes beyond the whole ones taken land at the same bits
            // again on the next refill, so or-ing them in early is harmless.
            buffer_ |= word << count_;
            next_ += static_cast<std::size_t>((63 - count_) >> 3);
            count_ |= 56;
        } else {
            for (; count_ <= 56; count_ += 8, ++next_)
                buffer_ |= static_cast<std::uint64_t>(next_ < size_ ? data_[next_] : 0) << count_;
        }
    }
    // The next count ready bits, without taking them.
    std::uint32_t peek(int count) const noexcept
    {
        return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << count) - 1));
    }
    void skip(int count) noexcept
    {
        buffer_ >>= count;
        count_ -= count;
    }
    std::uint32_t bits(int count) noexcept
    {
        need(count);
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    int bit() noexcept { return static_cast<int>(bits(1)); }
    void alignToByte() noexcept { skip(count_ & 7); }
    // Skips count whole bytes from a byte boundary.
    void skipBytes(std::uint64_t count) noexcept
    {
        const std::uint64_t to = position() + 8 * count;
        next_ = static_cast<std::size_t>(std::min<std::uint64_t>(to >> 3, std::uint64_t{size_} + 1));
        buffer_ = 0;
        count_ = 0;
    }
    // Bits taken so far.
    std::uint64_t position() const noexcept { return 8 * static_cast<std::uint64_t>(next_) - count_; }
    bool overrun() const noexcept { return position() > 8 * static_cast<std::uint64_t>(size_); }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t next_ = 0;     // the first byte not in the buffer
    std::uint64_t buffer_ = 0; // its low count_ bits are the next ones
    int count_ = 0;
};

// A canonical Huffman code: how many codes of each length and the symbols in
// code order, and a table that decodes the codes of up to kTableBits bits at
// one look (longer ones are decoded bit by bit from the counts).
constexpr int kTableBits = 10;

struct Huffman {
    std::array<std::uint16_t, kMaxCodeLength + 1> counts{};
    std::array<std::uint16_t, 288> symbols{};
    // Indexed by the next kTableBits bits: the symbol whose code they begin
    // with and the code's length (0: a longer code, or no code).
    struct Entry {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;
    };
    std::array<Entry, 1 << kTableBits> table{};

    // False when the lengths oversubscribe the code.
    bool build(const std::uint8_t* lengths, int n)
    {
        counts.fill(0);
        for (int s = 0; s < n; ++s)
            ++counts[lengths[s]];
        counts[0] = 0;
        int left = 1;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            left = 2 * left - counts[len];
            if (left < 0)
                return false;
        }
        std::array<std::uint16_t, kMaxCodeLength + 1> offsets{};
        for (int len = 1; len < kMaxCodeLength; ++len)
            offsets[len + 1] = static_cast<std::uint16_t>(offsets[len] + counts[len]);
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0)
                symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);

        // Codes are handed out in order of length, then symbol; the stream
        // holds each code's bits from its first, so the table's index is the
        // code reversed.
        table.fill(Entry{});
        int code = 0, index = 0;
        for (int len = 1; len <= kTableBits; ++len, code <<= 1) {
            for (int k = 0; k < counts[len]; ++k, ++code, ++index) {
                int reversed = 0;
                for (int b = 0; b < len; ++b)
                    reversed |= ((code >> b) & 1) << (len - 1 - b);
                for (int i = reversed; i < (1 << kTableBits); i += 1 << len)
                    table[static_cast<std::size_t>(i)] = {symbols[static_cast<std::size_t>(index)],
                                                          static_cast<std::uint8_t>(len)};
            }
        }
        return true;
    }

    // The next symbol, or -1 when the bits are no code.
    int decode(BitReader& in) const
    {
        in.need(kMaxCodeLength);
        const Entry entry = table[in.peek(kTableBits)];
        if (entry.length != 0) {
            in.skip(entry.length);
            return entry.symbol;
        }
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxCodeLength; ++len) {
            code |= in.bit();
            const int count = counts[len];
            if (code - first < count)
                return symbols[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }
};

constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Skips the codes of one Huffman block up to its end-of-block code.
bool skipCodes(BitReader& in, const Huffman& lengths, const Huffman& distances)
{
    for (;;) {
        const int symbol = lengths.decode(in);
        if (symbol < 0 || in.overrun() || symbol > 285)
            return false;
        if (symbol == 256)
            return true;
        if (symbol < 256)
            continue;
        in.bits(kLengthExtra[symbol - 257]);
        const int distance = distances.decode(in);
        if (distance < 0 || distance > 29)
            return false;
        in.bits(kDistanceExtra[distance]);
        if (in.overrun())
            return false;
    }
}

bool fixedCodes(Huffman& lengths, Huffman& distances)
{
    std::uint8_t l[288];
    for (int s = 0; s < 288; ++s)
        l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    std::uint8_t d[30];
    for (std::uint8_t& x : d)
        x = 5;
    return lengths.build(l, 288) && distances.build(d, 30);
}

bool dynamicCodes(BitReader& in, Huffman& lengths, Huffman& distances)
{
    static constexpr std::uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nlen = static_cast<int>(in.bits(5)) + 257;
    const int ndist = static_cast<int>(in.bits(5)) + 1;
    const int ncode = static_cast<int>(in.bits(4)) + 4;
    if (nlen > 286 || ndist > 30)
        return false;
    std::uint8_t codeLengths[19] = {};
    for (int i = 0; i < ncode; ++i)
        codeLengths[kOrder[i]] = static_cast<std::uint8_t>(in.bits(3));
    Huffman code;
    if (!code.build(codeLengths, 19))
        return false;
    std::uint8_t l[286 + 30] = {};
    for (int i = 0; i < nlen + ndist;) {
        const int symbol = code.decode(in);
        if (symbol < 0 || in.overrun())
            return false;
        if (symbol < 16) {
            l[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        int repeat;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = l[i - 1];
            repeat = 3 + static_cast<int>(in.bits(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(in.bits(3));
        } else {
            repeat = 11 + static_cast<int>(in.bits(7));
        }
        if (i + repeat > nlen + ndist)
            return false;
        while (repeat-- > 0)
            l[i++] = value;
    }
    if (l[256] == 0) // no end-of-block code
        return false;
    return lengths.build(l, nlen) && distances.build(l + nlen, ndist);
}

} // namespace

std::optional<DeflateStreamEnd> findDeflateStreamEnd(const unsigned char* data, std::size_t size)
{
    BitReader in(data, size);
    Huffman lengths, distances;
    for (;;) {
        DeflateStreamEnd end;
        end.finalHeaderBit = in.position();
        const bool final = in.bit() != 0;
        const std::uint32_t type = in.bits(2);
        if (type == 0) {
            in.alignToByte();
            const std::uint32_t length = in.bits(16), complement = in.bits(16);
            if (in.overrun() || (length ^ 0xFFFFu) != complement)
                return std::nullopt;
            in.skipBytes(length);
        } else if (type == 1 || type == 2) {
            const bool codes = type == 1 ? fixedCodes(lengths, distances) : dynamicCodes(in, lengths, distances);
            if (!codes || !skipCodes(in, lengths, distances))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (in.overrun())
            return std::nullopt;
        if (final) {
            end.endBit = in.position();
            return end;
        }
    }
}

std::size_t makeDeflateStreamJoinable(unsigned char* data, const DeflateStreamEnd& end)
{
    data[end.finalHeaderBit >> 3] &= static_cast<unsigned char>(~(1u << (end.finalHeaderBit & 7)));
    // The stored block's header (not final, type 0: three zero bits) starts
    // at the end bit; zero bits pad it to the byte, then LEN 0 and NLEN.
    const std::uint64_t headerEnd = end.endBit + 3;
    std::size_t length = static_cast<std::size_t>((headerEnd + 7) >> 3);
    if (end.endBit & 7)
        data[end.endBit >> 3] &= static_cast<unsigned char>((1u << (end.endBit & 7)) - 1);
    for (std::size_t i = static_cast<std::size_t>((end.endBit + 7) >> 3); i < length; ++i)
        data[i] = 0;
    data[length++] = 0x00;
    data[length++] = 0x00;
    data[length++] = 0xFF;
    data[length++] = 0xFF;
    return length;
}

} // namespace brushlight

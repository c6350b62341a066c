/*
 * Checks the byte form of a saved state: either plain text ending in a NUL, or the four bytes "ZIP
 * " followed by a zlib stream of the text and its NUL. Chunks come from StateChunk::make or are
 * built by hand, then pass through StateChunk::decode, which fills a string, or inflateStateChunk,
 * which swaps a pointer and reports who owns the buffer. Input that cannot be decoded must leave
 * the string or the pointer as it was.
 */
#include "Libraries/Framework/StateChunk.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string bigText() {
    std::string s = "{\n";
    for (int i = 0; i < 5000; ++i) s += "\t\"key" + std::to_string(i) + "\":\t0.1250000000,\n";
    return s + "\t\"end\":\t1\n}";
}

std::vector<char> zlibChunk(const std::string& payload, int level = 9) {
    // compressBound gives the worst-case size, so the stream always fits. compress2 then puts the
    // real length in size, and the resize trims the rest.
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    std::vector<char> out(4 + size);
    std::memcpy(out.data(), "ZIP ", 4);
    compress2(reinterpret_cast<Bytef*>(out.data() + 4), &size, reinterpret_cast<const Bytef*>(payload.data()),
              static_cast<uLong>(payload.size()), level);
    out.resize(4 + size);
    return out;
}

TEST(StateChunk, PlainForm) {
    auto chunk = StateChunk::make("{}", 0);
    // The length 3 is given because a string built from the literal alone would stop at the NUL
    // and hold two characters.
    EXPECT_EQ(std::string(chunk.data(), chunk.size()), std::string("{}\0", 3));
    std::string text = "unchanged";
    ASSERT_TRUE(StateChunk::decode(chunk.data(), chunk.size(), text));
    EXPECT_EQ(text, "{}");
    // No NUL in the bytes: the text ends at the end of the bytes.
    const char raw[] = {'[', '1', ']'};
    ASSERT_TRUE(StateChunk::decode(raw, sizeof raw, text));
    EXPECT_EQ(text, "[1]");
}

TEST(StateChunk, CompressedRoundTripIsZlibWithNul) {
    for (const std::string& text : {std::string("{}"), bigText()}) {
        auto chunk = StateChunk::make(text, 9);
        ASSERT_TRUE(StateChunk::isCompressed(chunk.data(), chunk.size()));
        // 5 is the tag plus the NUL, and 64 leaves room for zlib's own overhead, as a text as
        // short as "{}" grows when compressed.
        EXPECT_LT(chunk.size(), text.size() + 5 + 64);
        // Any zlib reader gets text + NUL back.
        std::vector<char> out(text.size() + 16);
        uLongf outSize = static_cast<uLongf>(out.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize,
                             reinterpret_cast<const Bytef*>(chunk.data() + 4), static_cast<uLong>(chunk.size() - 4)),
                  Z_OK);
        EXPECT_EQ(std::string(out.data(), outSize), text + '\0');
        std::string back;
        ASSERT_TRUE(StateChunk::decode(chunk.data(), chunk.size(), back));
        EXPECT_EQ(back, text);
    }
}

TEST(StateChunk, DamagedStreamsFailAndChangeNothing) {
    const std::string text = bigText();
    auto good = StateChunk::make(text, 9);
    std::vector<std::vector<char>> bad;
    bad.push_back(std::vector<char>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))); // truncated
    // A zlib stream ends with a four-byte checksum. With one byte gone all the text can still be
    // inflated, so the decoder must insist on the end of the stream.
    bad.push_back(std::vector<char>(good.begin(), good.end() - 1)); // checksum cut
    auto flipped = good;
    flipped[flipped.size() / 2] ^= 0x55;
    bad.push_back(flipped);
    bad.push_back({'Z', 'I', 'P', ' '});
    bad.push_back({'Z', 'I', 'P', ' ', 'x', 'y', 'z'});
    for (const auto& b : bad) {
        std::string out = "unchanged";
        EXPECT_FALSE(StateChunk::decode(b.data(), b.size(), out));
        EXPECT_EQ(out, "unchanged");
        const void* data = b.data();
        // Starts as true so that the false below proves the call wrote it.
        bool owned = true;
        EXPECT_EQ(inflateStateChunk(data, static_cast<int64_t>(b.size()), owned), -1);
        EXPECT_EQ(data, b.data());
        EXPECT_FALSE(owned);
    }
}

TEST(StateChunk, InflateCap) {
    // A stream that inflates past 64 MiB (a bomb of zeros) is refused.
    std::string zeros(StateChunk::kInflateCap + 1, ' ');
    auto bomb = zlibChunk(zeros);
    std::string out;
    EXPECT_FALSE(StateChunk::decode(bomb.data(), bomb.size(), out));
    // Text beyond the first NUL is dropped.
    auto withNul = zlibChunk(std::string("{\"a\":1}\0garbage", 15));
    // The 15 bytes are seven of JSON, one NUL and seven of garbage.
    ASSERT_TRUE(StateChunk::decode(withNul.data(), withNul.size(), out));
    EXPECT_EQ(out, "{\"a\":1}");
}

TEST(StateChunk, InflateStateChunkHandsOutOwnedBuffer) {
    auto chunk = StateChunk::make("[1,2,3]", 9);
    const void* data = chunk.data();
    bool owned = false;
    int64_t n = inflateStateChunk(data, static_cast<int64_t>(chunk.size()), owned);
    ASSERT_TRUE(owned);
    // Seven characters and the NUL.
    EXPECT_EQ(n, 8);
    EXPECT_STREQ(static_cast<const char*>(data), "[1,2,3]");
    // The buffer belongs to the caller now and goes back through free, not delete.
    std::free(const_cast<void*>(data));

    const char plain[] = "[4]";
    data = plain;
    // owned is still true from the call above, so a plain chunk must reset it. Otherwise the
    // caller would free memory that it only lent.
    EXPECT_EQ(inflateStateChunk(data, 4, owned), 4);
    EXPECT_FALSE(owned);
    EXPECT_EQ(data, plain);
}

} // namespace

/*
 * make() writes a chunk, and decode() and inflateStateChunk() read one, both by way of
 * isCompressed() and inflateAll(). Data enters zlib in pieces of at most kWindow bytes and leaves
 * through a stack buffer of that size. decode() yields text cut at its NUL, while
 * inflateStateChunk() hands back the raw bytes with that NUL still counted.
 */
#include "Libraries/Framework/StateChunk.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace StateChunk {

namespace {

constexpr std::size_t kWindow = 16384;

// Inflates a zlib stream; false unless it ends with Z_STREAM_END within cap.
bool inflateAll(const unsigned char* in, std::size_t inSize, std::vector<char>& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    unsigned char window[kWindow];
    std::size_t fed = 0;
    int rc = Z_OK;
    out.clear();
    while (rc != Z_STREAM_END) {
        if (zs.avail_in == 0) {
            // A bare 4-byte marker ends here at once with rc still Z_OK, so it counts as a
            // failure.
            if (fed == inSize) break; // input used up before the stream ended
            std::size_t piece = inSize - fed < kWindow ? inSize - fed : kWindow;
            zs.next_in = const_cast<unsigned char*>(in + fed);
            zs.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        zs.next_out = window;
        zs.avail_out = kWindow;
        rc = inflate(&zs, Z_NO_FLUSH);
        // Z_BUF_ERROR only means that no progress was possible with the buffers given, so it does
        // not end the loop here.
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) break;
        std::size_t produced = kWindow - zs.avail_out;
        if (out.size() + produced > kInflateCap) {
            // rc is overwritten because inflate() may have answered Z_STREAM_END in this same
            // round, which would pass as success below.
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), window, window + produced);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed == inSize) break;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

} // namespace

bool isCompressed(const void* data, std::size_t size) {
    // The size is tested first so that memcmp does not read past the end of a shorter chunk.
    return data && size >= 4 && std::memcmp(data, kMarker, 4) == 0;
}

std::vector<char> make(std::string_view text, int level) {
    std::vector<char> plain(text.begin(), text.end());
    plain.push_back('\0');
    if (level <= 0) return plain;
    if (level > 9) level = 9;

    z_stream zs{};
    if (deflateInit(&zs, level) != Z_OK) return plain;
    std::vector<char> out(kMarker, kMarker + 4);
    out.reserve(4 + deflateBound(&zs, static_cast<uLong>(plain.size())));
    unsigned char window[kWindow];
    std::size_t fed = 0;
    int rc = Z_OK;
    do {
        if (zs.avail_in == 0 && fed < plain.size()) {
            std::size_t piece = plain.size() - fed < kWindow ? plain.size() - fed : kWindow;
            zs.next_in = reinterpret_cast<unsigned char*>(plain.data() + fed);
            zs.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        zs.next_out = window;
        zs.avail_out = kWindow;
        // Z_FINISH is used once the last piece has been handed over and repeats until the output
        // is drained: 40001 bytes go in as 16384, 16384 and 7233.
        rc = deflate(&zs, fed == plain.size() ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) {
            deflateEnd(&zs);
            return plain;
        }
        out.insert(out.end(), reinterpret_cast<char*>(window), reinterpret_cast<char*>(window) + (kWindow - zs.avail_out));
    } while (rc != Z_STREAM_END);
    deflateEnd(&zs);
    return out;
}

bool decode(const void* data, std::size_t size, std::string& text) {
    if (!data) return false;
    const char* bytes = static_cast<const char*>(data);
    if (isCompressed(data, size)) {
        std::vector<char> inflated;
        if (!inflateAll(reinterpret_cast<const unsigned char*>(bytes) + 4, size - 4, inflated)) return false;
        const char* nul = static_cast<const char*>(std::memchr(inflated.data(), 0, inflated.size()));
        text.assign(inflated.data(), nul ? static_cast<std::size_t>(nul - inflated.data()) : inflated.size());
        return true;
    }
    const char* nul = static_cast<const char*>(std::memchr(bytes, 0, size));
    text.assign(bytes, nul ? static_cast<std::size_t>(nul - bytes) : size);
    return true;
}

} // namespace StateChunk

int64_t inflateStateChunk(const void*& data, int64_t size, bool& owned) {
    owned = false;
    // A negative size must be turned away before the casts below, which would make it a huge
    // std::size_t.
    if (!data || size < 0) return -1;
    if (!StateChunk::isCompressed(data, static_cast<std::size_t>(size))) return size;
    std::vector<char> inflated;
    if (!StateChunk::inflateAll(static_cast<const unsigned char*>(data) + 4, static_cast<std::size_t>(size) - 4,
                                inflated)) {
        return -1;
    }
    // The extra byte holds a terminator that the answer leaves out: "{}" compressed by make()
    // inflates to 3 bytes with its own NUL, so 4 are allocated and 3 answered.
    char* copy = static_cast<char*>(std::malloc(inflated.size() + 1));
    if (!copy) return -1;
    std::memcpy(copy, inflated.data(), inflated.size());
    copy[inflated.size()] = '\0';
    data = copy;
    owned = true;
    return static_cast<int64_t>(inflated.size());
}

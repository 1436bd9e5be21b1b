/*
 * Reads a WAV file whole into memory and walks its chunks from byte 12. The reader takes the
 * channel count and bit depth from "fmt " and splits the interleaved "data" chunk into one float
 * vector per channel. "fmt " must come before "data"; any mismatch returns empty. The writer
 * builds a 44-byte header and the interleaved samples in a buffer, then writes it in one call.
 */
#include "wav.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace rondel::tools {

namespace {

// p[3] is widened first so that shifting it by 24 cannot overflow a signed int.
std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

std::vector<std::vector<float>> read_float_wav(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    const std::vector<unsigned char> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return {};
    int channels = 0, bits = 0;
    for (std::size_t i = 12; i + 8 <= d.size();) {
        const std::uint32_t size = le32(&d[i + 4]);
        const unsigned char* body = &d[i + 8];
        // A chunk claiming more bytes than the file holds ends the read.
        if (i + 8 + size > d.size())
            return {};
        if (std::memcmp(&d[i], "fmt ", 4) == 0 && size >= 16) {
            channels = le16(body + 2);
            bits = le16(body + 14);
        } else if (std::memcmp(&d[i], "data", 4) == 0) {
            if (channels <= 0 || bits != 32)
                return {};
            // A trailing partial frame is dropped, e.g. 34 bytes in stereo gives 34 / 8 = 4
            // frames.
            const std::size_t frames = size / (4u * channels);
            std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
            for (std::size_t j = 0; j < frames; ++j)
                for (int c = 0; c < channels; ++c)
                    std::memcpy(&out[c][j], body + 4 * (j * channels + c), 4);
            return out;
        }
        // RIFF pads odd-sized chunks with one byte.
        i += 8 + size + (size & 1);
    }
    return {};
}

bool write_float_wav(const std::string& path, const std::vector<std::vector<float>>& channels)
{
    const std::uint32_t nch = static_cast<std::uint32_t>(channels.size());
    // The length of every channel is taken from channel 0.
    const std::uint32_t frames = nch ? static_cast<std::uint32_t>(channels[0].size()) : 0;
    const std::uint32_t data = 4 * nch * frames, rate = 44100;
    std::vector<unsigned char> d;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            d.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { d.insert(d.end(), t, t + 4); };
    tag("RIFF");
    // 36 counts "WAVE", the 24-byte fmt chunk and the data chunk's 8-byte header.
    put(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(3, 2);  // IEEE float
    put(nch, 2);
    put(rate, 4);
    put(rate * 4 * nch, 4);
    put(4 * nch, 2);
    put(32, 2);
    tag("data");
    put(data, 4);
    for (std::uint32_t j = 0; j < frames; ++j)
        for (const auto& c : channels) {
            std::uint32_t bits;
            std::memcpy(&bits, &c[j], 4);
            put(bits, 4);
        }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
    // False if the file could not be opened or written.
    return static_cast<bool>(f);
}

}  // namespace rondel::tools

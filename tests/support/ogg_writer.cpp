/*
 * Encodes a generated sine as Ogg Vorbis in memory, and builds a silent WAV by hand. The encoder
 * takes samples in chunks; after each chunk the finished blocks become packets, the packets become
 * pages, and the pages are appended to the result string. Samples or packets that do not yet fill
 * a block or page stay in the library's state until a later chunk or the end of the stream.
 */
#include "support/ogg_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

namespace oggwriter {

namespace {

// Copies at once, because the page points into the stream's own memory, which later calls on the
// stream may reuse.
void appendPage(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

void drain(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream, std::string& out)
{
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            ogg_page page;
            while (ogg_stream_pageout(&stream, &page))
                appendPage(out, page);
        }
    }
}

void putLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string encodeSine(int channels, int rate, long frames, float amplitude, float frequency)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // On failure nothing but info has been set up, so it alone is cleared before the throw.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.3f) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis encoder refused the format");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);

    std::string out;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces the headers out even though they do not fill a page, so the audio starts on
    // a fresh page, as Ogg Vorbis requires.
    while (ogg_stream_flush(&stream, &page))
        appendPage(out, page);

    constexpr long kStep = 4096;
    constexpr double kPi = 3.14159265358979323846;
    for (long done = 0; done < frames;) {
        // The last chunk takes what is left: 10000 frames go in as 4096, 4096 and 1808.
        const long count = std::min(kStep, frames - done);
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (long i = 0; i < count; ++i) {
            // Time counts from the start of the stream, not of the chunk, so the wave has no jump
            // at chunk borders.
            const double t = static_cast<double>(done + i) / rate;
            const float value = amplitude * static_cast<float>(std::sin(2 * kPi * frequency * t));
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = value * static_cast<float>(c + 1) / static_cast<float>(channels);
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain(dsp, block, stream, out);
        done += count;
    }
    // A count of zero tells the encoder that the input has ended. Without it the last blocks would
    // stay inside and the stream would lack its end mark.
    vorbis_analysis_wrote(&dsp, 0);
    drain(dsp, block, stream, out);
    while (ogg_stream_flush(&stream, &page))
        appendPage(out, page);

    // Torn down in reverse order of setup, since the block refers to the dsp state and that to
    // info.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string wavFile(int rate, int frames)
{
    std::string out = "RIFF";
    const uint32_t dataSize = static_cast<uint32_t>(frames) * 2;
    // The RIFF size leaves out its own 8-byte chunk head: 100 frames make 200 data bytes and a
    // size of 236.
    putLE(out, 36 + dataSize, 4);
    out += "WAVEfmt ";
    putLE(out, 16, 4);
    putLE(out, 1, 2); // PCM
    putLE(out, 1, 2); // mono
    putLE(out, static_cast<uint32_t>(rate), 4);
    putLE(out, static_cast<uint32_t>(rate) * 2, 4);
    putLE(out, 2, 2);
    putLE(out, 16, 2);
    out += "data";
    putLE(out, dataSize, 4);
    out.append(dataSize, '\0');
    return out;
}

} // namespace oggwriter

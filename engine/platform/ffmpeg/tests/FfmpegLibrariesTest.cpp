// FFmpeg opened at the first call into it, and calls reaching the real functions.

#include "engine/platform/ffmpeg/FfmpegLibraries.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(library) != std::string::npos;
}

// A mono 16-bit WAV of `frames` silent frames at `rate`.
std::string writeWav(int rate, uint32_t frames) {
    char path[] = "/tmp/ffmpeg-test-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    close(fd);
    auto le = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    const uint32_t data = frames * 2;
    std::string wav = "RIFF";
    le(wav, 36 + data, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2); // PCM
    le(wav, 1, 2); // mono
    le(wav, static_cast<uint32_t>(rate), 4);
    le(wav, static_cast<uint32_t>(rate) * 2, 4);
    le(wav, 2, 2);
    le(wav, 16, 2);
    wav += "data";
    le(wav, data, 4);
    wav.append(data, '\0');
    std::ofstream(path, std::ios::binary) << wav;
    return path;
}

TEST(FfmpegLibraries, OpenedAtTheFirstCallAndCallsReachThem) {
    // Nothing of FFmpeg is loaded with the program.
    EXPECT_FALSE(mapped("libavformat.so"));
    EXPECT_FALSE(mapped("libavcodec.so"));

    const std::string path = writeWav(22050, 2205);
    ASSERT_FALSE(path.empty());
    AVFormatContext* format = nullptr;
    ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
    EXPECT_TRUE(mapped("libavformat.so"));
    std::string error = "unchanged";
    EXPECT_TRUE(engine::platform::ffmpegAvailable(&error));
    EXPECT_EQ(error, "");

    ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    ASSERT_EQ(stream, 0);
    ASSERT_NE(decoder, nullptr);
    const AVCodecParameters* codec = format->streams[stream]->codecpar;
    EXPECT_EQ(codec->codec_id, AV_CODEC_ID_PCM_S16LE);
    EXPECT_EQ(codec->sample_rate, 22050);
    EXPECT_EQ(avcodec_find_decoder(codec->codec_id), decoder);
    // A tenth of a second in stream time units.
    EXPECT_EQ(av_rescale_q(2205, AVRational{1, 22050}, AVRational{1, 1000}), 100);
    avformat_close_input(&format);
    EXPECT_EQ(format, nullptr);

    // A failure comes back as FFmpeg's own error, with its text.
    EXPECT_LT(avformat_open_input(&format, "/nonexistent/clip.wav", nullptr, nullptr), 0);
    char text[128] = {};
    EXPECT_EQ(av_strerror(AVERROR(ENOENT), text, sizeof(text)), 0);
    EXPECT_STRNE(text, "");
    std::remove(path.c_str());
}

} // namespace

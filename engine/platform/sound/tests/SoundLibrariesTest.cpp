// OpenAL Soft and libsndfile opened at the first call into each, and calls
// reaching the real functions with their arguments and answers intact.

#include "engine/platform/sound/SoundLibraries.h"
#include "tests/support/TempDir.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Tells whether a library is loaded in this process by searching /proc/self/maps, where Linux
// lists the path of each mapped file. The text is read again at each call, so checks before and
// after a first library call can differ.
bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(library) != std::string::npos;
}

TEST(SoundLibraries, SndfileOpenedAtTheFirstCallWritesReadsAndSeeks) {
    // Holds only while nothing earlier in this process has called into libsndfile.
    EXPECT_FALSE(mapped("libsndfile.so"));
    const std::string dir = testsupport::makeTempDir("sndfile-library-");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "ramp.wav";

    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(mapped("libsndfile.so"));
    // Starts non-empty, so the check below shows that success clears the string instead of leaving
    // it alone.
    std::string error = "unchanged";
    EXPECT_TRUE(engine::platform::sndfileAvailable(&error));
    EXPECT_EQ(error, "");
    std::vector<short> ramp(2 * 100);
    // One value per sample, not per frame: 2 channels of 100 frames give 200 samples, from 0 to
    // 19900, which fits a short.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<short>(i * 100);
    EXPECT_EQ(sf_writef_short(file, ramp.data(), 100), 100);
    EXPECT_EQ(sf_close(file), 0);

    info = SF_INFO{};
    file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.frames, 100);
    EXPECT_EQ(info.samplerate, 8000);
    EXPECT_EQ(info.channels, 2);
    std::vector<short> frames(2 * 10);
    EXPECT_EQ(sf_readf_short(file, frames.data(), 10), 10);
    // Ten stereo frames are 20 samples, so index 19 is the second channel of the last frame read,
    // 1900.
    EXPECT_EQ(frames[19], ramp[19]);
    EXPECT_EQ(sf_seek(file, 90, SEEK_SET), 90);
    std::vector<float> tail(2 * 20);
    EXPECT_EQ(sf_readf_float(file, tail.data(), 20), 10); // only ten are left
    // Frame 90 starts at sample 180, whose value is 18000; as a float that is 18000 / 32768, about
    // 0.549.
    EXPECT_FLOAT_EQ(tail[0], ramp[180] / 32768.0f);
    EXPECT_EQ(sf_error(file), SF_ERR_NO_ERROR);
    EXPECT_EQ(sf_close(file), 0);

    // A failure is libsndfile's own.
    EXPECT_EQ(sf_open((dir + "missing.wav").c_str(), SFM_READ, &info), nullptr);
    // With a null handle sf_error tells why the last open failed, as there is no file to ask.
    EXPECT_NE(sf_error(nullptr), SF_ERR_NO_ERROR);
    testsupport::removeTree(dir);
}

TEST(SoundLibraries, OpenAlOpenedAtTheFirstCallPlaysOnItsNullOutput) {
    EXPECT_FALSE(mapped("libopenal.so"));
    // Has to be set before the device is opened; the null output needs no sound card, so the test
    // runs on a bare machine.
    setenv("ALSOFT_DRIVERS", "null", 1);
    ALCdevice* device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(mapped("libopenal.so"));
    std::string error = "unchanged";
    EXPECT_TRUE(engine::platform::openAlAvailable(&error));
    EXPECT_EQ(error, "");
    ALCcontext* context = alcCreateContext(device, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(alcMakeContextCurrent(context), ALC_TRUE);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    ALuint buffers[2] = {};
    alGenBuffers(2, buffers);
    // One second of mono sound for each buffer. Two queued seconds keep the source from running
    // dry before its playing state is checked.
    const std::vector<short> second(44100, 1000);
    for (ALuint buffer : buffers) {
        EXPECT_EQ(alIsBuffer(buffer), AL_TRUE);
        alBufferData(buffer, AL_FORMAT_MONO16, second.data(), static_cast<ALsizei>(second.size() * 2), 44100);
    }
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcef(source, AL_GAIN, 0.25f);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourceQueueBuffers(source, 2, buffers);
    ALint value = -1;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &value);
    EXPECT_EQ(value, 2);
    ALfloat gain = 0;
    alGetSourcef(source, AL_GAIN, &gain);
    EXPECT_FLOAT_EQ(gain, 0.25f);
    alSourcePlay(source);
    alGetSourcei(source, AL_SOURCE_STATE, &value);
    EXPECT_EQ(value, AL_PLAYING);
    alSourcePause(source);
    alGetSourcei(source, AL_SOURCE_STATE, &value);
    EXPECT_EQ(value, AL_PAUSED);
    alSourceStop(source);
    alGetSourcei(source, AL_SOURCE_STATE, &value);
    EXPECT_EQ(value, AL_STOPPED);
    // Stopped, every queued buffer counts as processed and comes off.
    ALuint off[2] = {};
    alSourceUnqueueBuffers(source, 2, off);
    EXPECT_EQ(off[0], buffers[0]);
    EXPECT_EQ(off[1], buffers[1]);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    // A failure is OpenAL's own error.
    alSourcei(source, AL_LOOPING, 7);
    // Looping takes only AL_TRUE or AL_FALSE, so 7 is refused. Reading the error also clears it,
    // which lets the check after the deletes stand on its own.
    EXPECT_EQ(alGetError(), AL_INVALID_VALUE);
    alDeleteSources(1, &source);
    alDeleteBuffers(2, buffers);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    // A context should not be current when it is destroyed, and a device closes only once its
    // contexts are gone, hence this order.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    EXPECT_EQ(alcCloseDevice(device), ALC_TRUE);
}

} // namespace

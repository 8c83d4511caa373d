/*
 * Defines, under the libraries' own names, the OpenAL and libsndfile functions the engine calls,
 * each handing its arguments to the function of that name in the shared library. The signatures
 * have to match the headers included here, because callers compile against those. The last
 * argument of a forward with a result is the answer given when the library could not be opened,
 * chosen to read as an ordinary failure: a null handle from an open, -1 from sf_seek, 0 frames
 * from a read or write. The void forwards have no answer to give, so a caller learns of the
 * failure from alGetError, which then tells AL_INVALID_OPERATION.
 */
#include "engine/platform/sound/SoundLibraries.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <sndfile.h>

#include "engine/platform/loader/LazyLibraries.h"

namespace engine {
namespace platform {

// Each of these two lines ties together the symbol lookup that the forwards below name first, the
// availability check declared in SoundLibraries.h, the library's readable name and the file to
// open. A forward must use the lookup of its own library, or the function would be sought in the
// wrong one. The .so.1 suffix names the binary interface the forwards are written for, so the
// development package's unversioned link is not needed.
LAZY_LIBRARY(openAlSymbol, openAlAvailable, "OpenAL", "libopenal.so.1")
LAZY_LIBRARY(sndfileSymbol, sndfileAvailable, "libsndfile", "libsndfile.so.1")

} // namespace platform
} // namespace engine

using engine::platform::openAlSymbol;
using engine::platform::sndfileSymbol;

// Without the library no device opens, so nothing after alcOpenDevice is
// reached with a real object; the rest report what OpenAL reports for calls
// made with no device or context.
LAZY_FORWARD(openAlSymbol, ALCdevice*, alcOpenDevice, (const ALCchar* name), (name), nullptr)
LAZY_FORWARD(openAlSymbol, ALCboolean, alcCloseDevice, (ALCdevice * device), (device), ALC_FALSE)
LAZY_FORWARD(openAlSymbol, ALCcontext*, alcCreateContext, (ALCdevice * device, const ALCint* attributes),
             (device, attributes), nullptr)
LAZY_FORWARD_VOID(openAlSymbol, alcDestroyContext, (ALCcontext * context), (context))
LAZY_FORWARD(openAlSymbol, ALCboolean, alcMakeContextCurrent, (ALCcontext * context), (context), ALC_FALSE)

LAZY_FORWARD(openAlSymbol, ALenum, alGetError, (void), (), AL_INVALID_OPERATION)
LAZY_FORWARD_VOID(openAlSymbol, alGenSources, (ALsizei n, ALuint* sources), (n, sources))
LAZY_FORWARD_VOID(openAlSymbol, alDeleteSources, (ALsizei n, const ALuint* sources), (n, sources))
LAZY_FORWARD_VOID(openAlSymbol, alGenBuffers, (ALsizei n, ALuint* buffers), (n, buffers))
LAZY_FORWARD_VOID(openAlSymbol, alDeleteBuffers, (ALsizei n, const ALuint* buffers), (n, buffers))
LAZY_FORWARD(openAlSymbol, ALboolean, alIsBuffer, (ALuint buffer), (buffer), AL_FALSE)
LAZY_FORWARD_VOID(openAlSymbol, alBufferData,
                  (ALuint buffer, ALenum format, const ALvoid* data, ALsizei size, ALsizei frequency),
                  (buffer, format, data, size, frequency))
LAZY_FORWARD_VOID(openAlSymbol, alSourcef, (ALuint source, ALenum param, ALfloat value), (source, param, value))
LAZY_FORWARD_VOID(openAlSymbol, alSourcei, (ALuint source, ALenum param, ALint value), (source, param, value))
LAZY_FORWARD_VOID(openAlSymbol, alGetSourcef, (ALuint source, ALenum param, ALfloat* value), (source, param, value))
LAZY_FORWARD_VOID(openAlSymbol, alGetSourcei, (ALuint source, ALenum param, ALint* value), (source, param, value))
LAZY_FORWARD_VOID(openAlSymbol, alSourcePlay, (ALuint source), (source))
LAZY_FORWARD_VOID(openAlSymbol, alSourcePause, (ALuint source), (source))
LAZY_FORWARD_VOID(openAlSymbol, alSourceStop, (ALuint source), (source))
LAZY_FORWARD_VOID(openAlSymbol, alSourceQueueBuffers, (ALuint source, ALsizei n, const ALuint* buffers),
                  (source, n, buffers))
LAZY_FORWARD_VOID(openAlSymbol, alSourceUnqueueBuffers, (ALuint source, ALsizei n, ALuint* buffers),
                  (source, n, buffers))

// Without the library no file opens; sf_error then tells a system error.
LAZY_FORWARD(sndfileSymbol, SNDFILE*, sf_open, (const char* path, int mode, SF_INFO* info), (path, mode, info), nullptr)
LAZY_FORWARD(sndfileSymbol, int, sf_error, (SNDFILE * file), (file), SF_ERR_SYSTEM)
LAZY_FORWARD(sndfileSymbol, int, sf_close, (SNDFILE * file), (file), SF_ERR_SYSTEM)
LAZY_FORWARD(sndfileSymbol, sf_count_t, sf_seek, (SNDFILE * file, sf_count_t frames, int whence),
             (file, frames, whence), -1)
LAZY_FORWARD(sndfileSymbol, sf_count_t, sf_readf_short, (SNDFILE * file, short* frames, sf_count_t count),
             (file, frames, count), 0)
LAZY_FORWARD(sndfileSymbol, sf_count_t, sf_readf_float, (SNDFILE * file, float* frames, sf_count_t count),
             (file, frames, count), 0)
LAZY_FORWARD(sndfileSymbol, sf_count_t, sf_writef_short, (SNDFILE * file, const short* frames, sf_count_t count),
             (file, frames, count), 0)

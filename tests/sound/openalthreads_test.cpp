// OpenAL Soft's own threads running our code, under ThreadSanitizer: the race suppressions
// leave out reports wholly inside that library (it is built without the sanitizer), but a
// race between our code and the library's threads must still be reported. OpenAL's own loads
// and stores are invisible to the sanitizer, so the race it can see is one in our code that
// the library calls on its thread (an event callback) against our code on the caller's.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// The event extension's entry points, looked up at run time (older headers lack them).
using EventProc = void(AL_APIENTRY*)(ALenum type, ALuint object, ALuint param, ALsizei length, const ALchar* message,
                                     void* user);
using EventControl = void(AL_APIENTRY*)(ALsizei count, const ALenum* types, ALboolean enable);
using EventCallback = void(AL_APIENTRY*)(EventProc callback, void* user);

// Written by the callback on OpenAL's event thread and read by the test's thread with no
// lock between them: the flag is relaxed, so the sanitizer sees no order between the two.
int s_lastState = 0;
std::atomic<bool> s_called{false};

void AL_APIENTRY onEvent(ALenum, ALuint, ALuint param, ALsizei, const ALchar*, void*)
{
    s_lastState = int(param);
    s_called.store(true, std::memory_order_relaxed);
}

// Plays a short silent sound with a source-state callback and reads what the callback wrote
// without synchronising. Ends the process: 0 when it ran, 2 when the callback never came.
[[noreturn]] void raceWithTheEventThread()
{
    ALCdevice* device = alcOpenDevice(nullptr);
    ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
    if (!context || !alcMakeContextCurrent(context))
        std::_Exit(3);
    auto control = reinterpret_cast<EventControl>(alGetProcAddress("alEventControlSOFT"));
    auto callback = reinterpret_cast<EventCallback>(alGetProcAddress("alEventCallbackSOFT"));
    const ALenum stateChanged = alGetEnumValue("AL_EVENT_TYPE_SOURCE_STATE_CHANGED_SOFT");
    control(1, &stateChanged, AL_TRUE);
    callback(onEvent, nullptr);

    const std::vector<int16_t> silence(441, 0);
    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, silence.data(), ALsizei(silence.size() * sizeof(int16_t)), 44100);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcePlay(source);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!s_called.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!s_called.load(std::memory_order_relaxed))
        std::_Exit(2);
    const int state = s_lastState; // the unsynchronised read
    std::exit(state == AL_STOPPED || state == AL_PLAYING ? 0 : 4);
}

TEST(OpenAlThreads, RaceOfOurCallbackOnTheLibrarysThreadIsReported)
{
    if (!kThreadSanitizer)
        GTEST_SKIP() << "only a ThreadSanitizer build reports races";
    {
        // The extension must be there for the check to mean anything.
        ALCdevice* device = alcOpenDevice(nullptr);
        ASSERT_NE(device, nullptr);
        ALCcontext* context = alcCreateContext(device, nullptr);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(alcMakeContextCurrent(context));
        const bool events = alGetProcAddress("alEventCallbackSOFT") && alGetProcAddress("alEventControlSOFT") &&
                            alGetEnumValue("AL_EVENT_TYPE_SOURCE_STATE_CHANGED_SOFT") != 0;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
        if (!events)
            GTEST_SKIP() << "this OpenAL has no event callbacks";
    }
    // The child inherits the suppressions the test programs run with; a report there makes it
    // end with the sanitizer's exit code (66) instead of 0.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(raceWithTheEventThread(), ::testing::ExitedWithCode(66), "ThreadSanitizer: data race");
}

} // namespace

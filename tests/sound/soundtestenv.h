#pragma once

// The sound tests' environment: a temporary directory mounted in the virtual file system for
// the fixtures the tests write, the sound manager opened on OpenAL Soft's null driver, a
// clock the tests move by hand, and helpers to run a test in a process of its own (OpenAL
// reads its driver settings once per process).

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app/runtime/clock.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "support/loghistory.h"

namespace soundtest {

// The 16-bit samples of a WAV file's data chunk, `channels` interleaved, whole frames only. The
// size may still be the placeholder of an unfinished file: what is there is taken.
inline std::vector<int16_t> readWaveSamples(const std::filesystem::path& path, size_t channels)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples;
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return samples;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            const size_t available = std::min<size_t>(size, bytes.size() - at - 8);
            samples.resize(available / (2 * channels) * channels);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return samples;
}

namespace fs = std::filesystem;

using loghistory::logged;
using loghistory::loggedCount;

inline ALint sourceInt(uint32_t source, ALenum what)
{
    ALint value = 0;
    alGetSourcei(source, what, &value);
    return value;
}

inline float sourceFloat(uint32_t source, ALenum what)
{
    ALfloat value = 0;
    alGetSourcef(source, what, &value);
    return value;
}

// Runs `body` as the test when this process was started for it; otherwise starts this test
// program again for this one test with the environment variables set, and expects it to pass.
inline void inOwnProcess(const std::vector<std::pair<std::string, std::string>>& env, const std::function<void()>& body)
{
    if (std::getenv("VELMORA_SOUND_CHILD")) {
        body();
        return;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("VELMORA_SOUND_CHILD", "1", 1);
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        char exe[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0)
            _exit(127);
        execl(exe, exe, filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed in its own process";
}

// Resources over a fresh temporary directory; the sound manager on the null driver.
class SoundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        std::string pattern = (fs::temp_directory_path() / "velmora-sound-XXXXXX").string();
        m_dir = mkdtemp(pattern.data());
        g_resources.init("test");
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.string(), false));
        g_logger.clearHistory();
        // Every test starts far beyond the previous one's clock, so the first poll runs.
        s_base += 1000000;
        setClock(0);
        if (openDevice()) {
            g_sounds.init();
            g_sounds.enableAudio();
        }
    }

    void TearDown() override
    {
        g_sounds.terminate();
        g_resources.terminate();
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Whether SetUp opens the device (a test of the closed state says no).
    virtual bool openDevice() { return true; }

    // A fixture file in the mounted directory; its name as the program sees it.
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return "/" + name;
    }

    // The clock `ms` milliseconds after this test's start.
    void setClock(int64_t ms)
    {
        m_now = ms;
        g_clock.setMicros((s_base + ms) * 1000);
    }
    // Moves the clock on by a full update interval and runs one sound update.
    void tick()
    {
        setClock(m_now + SoundManager::kUpdateInterval);
        g_sounds.poll();
    }
    // Ticks until the condition holds (files open on the worker pool, OpenAL mixes in real
    // time); false when it never does within a generous bound.
    bool tickUntil(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            tick();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    fs::path m_dir;
    int64_t m_now = 0;
    static inline int64_t s_base = 0;
};

} // namespace soundtest

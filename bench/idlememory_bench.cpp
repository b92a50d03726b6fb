// Idle memory of the client against Mesa's own floor, measured the same way in one run: the
// resident memory (VmRSS) of a process a fixed time after it started, for glxgears (what Mesa's
// software renderer takes on its own), the client on a copy of the shipped work directory
// data/, and the client on a copy of data/ whose thing types are a large set (36,362 types over
// 1,000 sprites, from our own writers; the sample's types keep their ids, so its recording
// still plays). Rounds alternate the three; the figures are the medians, in MB. With
// VELMORA_IDLE_BASELINE naming another client binary (a build from before a change), that
// client on data/ is measured in the same rounds too (baseline_data_mb).
//
// Run under xvfb-run (LIBGL_ALWAYS_SOFTWARE and the null sound driver are set here for the
// processes started); it needs glxgears (Debian's mesa-utils).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "benchfiles.h"
#include "support/sprite_writer.h"
#include "support/thingtype_writer.h"

extern char** environ;

namespace {

constexpr int kWarmUpSeconds = 12;
constexpr int kRounds = 3;
constexpr int kSprites = 1000;

// A small figure in a colour of the sprite's own.
spritefile::Pixels figure(int i)
{
    spritefile::Pixels p(32 * 32 * 4, 0);
    for (int y = 8; y < 30; ++y)
        for (int x = 10; x < 22; ++x) {
            uint8_t* at = &p[size_t(y * 32 + x) * 4];
            at[0] = uint8_t(i * 37), at[1] = uint8_t(i * 11 + 60), at[2] = uint8_t(255 - i), at[3] = 255;
        }
    return p;
}

// The large set, written over the copy's things/sample.dat and .spr: the sample's own ids (the
// grounds 100 and 101, the outfits 1 to 3, the effect 1) among 36,362 types.
void writeLargeThings(const std::filesystem::path& things)
{
    thingfile::File file;
    for (int i = 0; i < 36000; ++i) {
        thingfile::Record item;
        if (i < 2)
            item.attributes.u8(0).u16(150); // the sample's grounds
        item.groups[0].sprites = {uint32_t(1 + i % kSprites)};
        file.items.push_back(item);
    }
    for (int i = 0; i < 300; ++i) {
        thingfile::Record outfit;
        outfit.groups[0].patternX = 4;
        const uint32_t sprite = uint32_t(1 + (i + 2) % kSprites);
        outfit.groups[0].sprites = {sprite, sprite, sprite, sprite};
        file.creatures.push_back(outfit);
    }
    for (int i = 0; i < 52; ++i) {
        thingfile::Record effect;
        effect.groups[0].sprites = {uint32_t(1 + (i + 5) % kSprites)};
        file.effects.push_back(effect);
    }
    for (int i = 0; i < 10; ++i) {
        thingfile::Record missile;
        missile.groups[0].patternX = 3;
        missile.groups[0].patternY = 3;
        missile.groups[0].sprites = std::vector<uint32_t>(9, uint32_t(1 + i));
        file.missiles.push_back(missile);
    }
    thingfile::Layout layout;
    layout.version = 1100; // what the sample module sets, with its features
    layout.u32Sprites = true;
    layout.animations = false;
    writeNative(things / "sample.dat", thingfile::writeFile(file, layout));
    spritefile::SprSpec spec;
    spec.u32Count = true;
    for (int i = 0; i < kSprites; ++i)
        spec.sprites.push_back({figure(i), std::nullopt});
    writeNative(things / "sample.spr", spritefile::writeSpr(spec));
}

// The resident memory in MB of `argv` run in `dir`, kWarmUpSeconds after it started; the
// process is then asked to close (SIGINT) and killed if it does not. 0 when it did not start.
double residentAfterWarmUp(const std::vector<std::string>& argv, const std::filesystem::path& dir)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    std::filesystem::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return 0;

    std::this_thread::sleep_for(std::chrono::seconds(kWarmUpSeconds));
    double mb = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            mb = std::stod(line.substr(6)) / 1024.0;
    kill(pid, SIGINT);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return mb;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return mb;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_IdleMemory(benchmark::State& state)
{
    if (!std::getenv("DISPLAY"))
        return state.SkipWithError("needs an X display (run under xvfb-run)");
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::filesystem::path root = makeTempFolder("velmora-idlememory");
    const std::filesystem::path shipped = root / "data", large = root / "large";
    std::filesystem::copy(VELMORA_SOURCE_DIR "/data", shipped, std::filesystem::copy_options::recursive);
    std::filesystem::copy(VELMORA_SOURCE_DIR "/data", large, std::filesystem::copy_options::recursive);
    writeLargeThings(large / "things");
    const char* baseline = std::getenv("VELMORA_IDLE_BASELINE");
    const auto client = [](const std::string& binary, const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir / "user");
        return std::vector<std::string>{binary, "--user-dir=" + (dir / "user").string()};
    };

    std::vector<double> floor, data, bigSet, before;
    const int kinds = baseline ? 4 : 3;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            // Each round in another order, so a change of the machine's load spreads over all.
            for (int k = 0; k < kinds; ++k) {
                switch ((round + k) % kinds) {
                    case 0: floor.push_back(residentAfterWarmUp({"glxgears"}, root)); break;
                    case 1: data.push_back(residentAfterWarmUp(client(VELMORA_CLIENT, shipped), shipped)); break;
                    case 2: bigSet.push_back(residentAfterWarmUp(client(VELMORA_CLIENT, large), large)); break;
                    default: before.push_back(residentAfterWarmUp(client(baseline, shipped), shipped)); break;
                }
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (median(floor) == 0 || median(data) == 0)
        return state.SkipWithError("glxgears or the client did not start");
    state.counters["mesa_floor_mb"] = median(floor);
    state.counters["data_mb"] = median(data);
    state.counters["large_set_mb"] = median(bigSet);
    state.counters["data_over_floor_mb"] = median(data) - median(floor);
    state.counters["large_over_floor_mb"] = median(bigSet) - median(floor);
    if (baseline)
        state.counters["baseline_data_mb"] = median(before);
}
BENCHMARK(BM_IdleMemory)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

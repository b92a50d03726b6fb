// Item ambience on OpenAL Soft's null driver: a full rebuild at radius 8 with 50 counted items
// around the player, one step of the player, and one changed tile handled at the sound update.
// The map is a table of item ids per position behind the tile hook (a ground on every tile,
// the counted items spread over five streams), as the game's map would answer.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "app/runtime/clock.h"
#include "core/resources/resourcemanager.h"
#include "sound/ambience.h"
#include "sound/soundmanager.h"
#include "sounds.pb.h"
#include "support/ogg_writer.h"
#include "util/stats.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kGround = 100;
constexpr uint32_t kFirstCounted = 500; // items 500..509, two per stream
constexpr SoundPosition kCentre{1000, 1000, 7};

struct AmbienceWorld
{
    AmbienceWorld()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        std::string pattern = (fs::temp_directory_path() / "velmora-ambience-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        g_resources.init("bench");
        g_resources.addSearchPath(dir.string(), false);
        fs::create_directories(dir / "sounds/1332");
        fs::create_directories(dir / "things");
        write("sounds/1332/loop.ogg", oggwriter::encodeSine(1, 22050, 4000));
        g_stats.pause();
        g_sounds.init();
        g_sounds.setProtocolVersion(1332);
        g_sounds.preload("/sounds/1332/loop.ogg");

        namespace proto = lumaris::protobuf::sounds;
        proto::Sounds sounds;
        proto::Sound* sound = sounds.add_sound();
        sound->set_id(1);
        sound->set_filename("loop.ogg");
        for (uint32_t s = 0; s < 5; ++s) {
            proto::AmbienceObjectStream* stream = sounds.add_ambience_object_stream();
            stream->set_id(s + 1);
            stream->add_counted_appearance_types(kFirstCounted + 2 * s);
            stream->add_counted_appearance_types(kFirstCounted + 2 * s + 1);
            stream->set_max_sound_distance(8);
            proto::AppearanceTypesCountSoundEffect* effect = stream->add_sound_effects();
            effect->set_count(1);
            effect->set_looping_sound_id(1);
        }
        write("things/sounds.bin", sounds.SerializeAsString());
        write("things/catalog-sound.json", R"([{"type": "sounds", "file": "sounds.bin"}])");
        g_sounds.loadClientFiles("/things/");

        // A ground on every tile of the floor around the centre and 50 counted items within 8.
        for (int dx = -20; dx <= 20; ++dx)
            for (int dy = -20; dy <= 20; ++dy)
                tiles[ambientKey(at(dx, dy))].push_back(kGround);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> side(-8, 8);
        for (int placed = 0; placed < 50;) {
            const int dx = side(random), dy = side(random);
            if (dx * dx + dy * dy > 64)
                continue;
            tiles[ambientKey(at(dx, dy))].push_back(kFirstCounted + uint32_t(placed % 10));
            ++placed;
        }
        g_sounds.setLocalPlayerPositionSource([this] { return std::optional<SoundPosition>(player); });
        g_sounds.setTileItemsSource([this](const SoundPosition& position, std::vector<uint32_t>& ids) {
            const auto it = tiles.find(ambientKey(position));
            if (it != tiles.end())
                ids.insert(ids.end(), it->second.begin(), it->second.end());
        });
        player = kCentre;
        g_sounds.requestAmbienceRebuild();
        update();
    }
    ~AmbienceWorld()
    {
        g_sounds.setLocalPlayerPositionSource(nullptr);
        g_sounds.setTileItemsSource(nullptr);
        g_sounds.terminate();
        g_resources.terminate();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static SoundPosition at(int dx, int dy) { return {uint16_t(kCentre.x + dx), uint16_t(kCentre.y + dy), kCentre.z}; }
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    void update()
    {
        now += SoundManager::kUpdateInterval * 1000;
        g_clock.setMicros(now);
        g_sounds.poll();
    }

    fs::path dir;
    int64_t now = 1000000;
    SoundPosition player;
    absl::flat_hash_map<uint64_t, std::vector<uint32_t>> tiles;
};

AmbienceWorld& world()
{
    static AmbienceWorld w;
    return w;
}

// The sound update that rebuilds everything around the player.
void BM_AmbienceRebuildRadius8With50Items(benchmark::State& state)
{
    AmbienceWorld& w = world();
    for (auto _ : state) {
        g_sounds.requestAmbienceRebuild();
        w.update();
    }
    state.counters["radius"] = g_sounds.getMaxAmbientDistance();
    state.counters["sources"] = static_cast<double>(g_sounds.getAmbientPlaybackCount());
    int32_t counted = 0;
    for (uint32_t stream = 1; stream <= 5; ++stream)
        if (const AmbienceStreamState* s = g_sounds.getAmbienceStreamState(stream))
            counted += s->count;
    state.counters["counted"] = counted;
}
BENCHMARK(BM_AmbienceRebuildRadius8With50Items)->Unit(benchmark::kMicrosecond);

// One step east or back west, followed at once.
void BM_AmbienceOneStep(benchmark::State& state)
{
    AmbienceWorld& w = world();
    w.player = kCentre;
    g_sounds.requestAmbienceRebuild();
    w.update();
    bool east = true;
    for (auto _ : state) {
        const SoundPosition from = w.player;
        w.player = east ? AmbienceWorld::at(1, 0) : kCentre;
        g_sounds.onPlayerPositionChange(w.player, from);
        east = !east;
    }
}
BENCHMARK(BM_AmbienceOneStep)->Unit(benchmark::kMicrosecond);

// An item added to or taken from one tile, handled at the next sound update (the update's
// other work over the playing ambient sources included).
void BM_AmbienceOneChangedTile(benchmark::State& state)
{
    AmbienceWorld& w = world();
    w.player = kCentre;
    g_sounds.requestAmbienceRebuild();
    w.update();
    const SoundPosition spot = AmbienceWorld::at(2, 1);
    std::vector<uint32_t>& items = w.tiles[ambientKey(spot)];
    for (auto _ : state) {
        if (items.back() == kFirstCounted)
            items.pop_back();
        else
            items.push_back(kFirstCounted);
        g_sounds.onAmbientTileChange(spot);
        w.update();
    }
}
BENCHMARK(BM_AmbienceOneChangedTile)->Unit(benchmark::kMicrosecond);

} // namespace

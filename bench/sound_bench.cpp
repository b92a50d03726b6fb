// Sound on OpenAL Soft's null driver: a buffered play from start to release, the sound update
// over a full context of playing sources and the gated poll between updates (both counted
// for heap allocations), protocol sound requests that play and that are dropped (counted for
// heap allocations), Vorbis decoding speed, one stream refill, loading a large sound
// catalogue and the debug snapshot over a full context.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alloccount.h"
#include "app/config/configmanager.h"
#include "app/runtime/clock.h"
#include "core/resources/resourcemanager.h"
#include "sound/soundfile.h"
#include "sound/soundmanager.h"
#include "sound/soundsource.h"
#include "sound/streamsoundsource.h"
#include "sounds.pb.h"
#include "support/ogg_writer.h"
#include "util/stats.h"

namespace {

namespace fs = std::filesystem;

// One sound session for the whole program: fixtures in a temporary directory, the device
// opened on the null driver.
struct Session
{
    Session()
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        std::string pattern = (fs::temp_directory_path() / "velmora-sound-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        g_resources.init("bench");
        g_resources.addSearchPath(dir.string(), false);
        write("short.ogg", oggwriter::encodeSine(1, 22050, 11025));
        write("music.ogg", oggwriter::encodeSine(2, 44100, 44100 * 10));
        g_stats.pause();
        g_sounds.init();
        g_sounds.preload("/short.ogg");
    }
    ~Session()
    {
        g_sounds.terminate();
        g_resources.terminate();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // Moves the clock on by one update interval and runs the sound update.
    void update()
    {
        now += SoundManager::kUpdateInterval * 1000;
        g_clock.setMicros(now);
        g_sounds.poll();
    }

    fs::path dir;
    int64_t now = 1000000;
};

Session& session()
{
    static Session s;
    return s;
}

void BM_PlayPreloadedStartToRelease(benchmark::State& state)
{
    Session& s = session();
    for (auto _ : state) {
        std::shared_ptr<SoundSource> source = g_sounds.play("/short.ogg", 0, 1.0f, 1.0f);
        source->stop();
        source.reset();
        s.update(); // the update drops it and the source is released
    }
}
BENCHMARK(BM_PlayPreloadedStartToRelease);

void BM_UpdateWith256PlayingSources(benchmark::State& state)
{
    Session& s = session();
    std::vector<std::shared_ptr<SoundSource>> held;
    while (held.size() < 256) {
        auto source = g_sounds.play("/short.ogg", 0, 1.0f, 1.0f);
        if (!source)
            break;
        source->setLooping(true);
        held.push_back(source);
    }
    s.update();
    g_allocations = 0;
    g_countAllocations = true;
    for (auto _ : state)
        s.update();
    g_countAllocations = false;
    state.counters["sources"] = static_cast<double>(g_sounds.getSources().size());
    state.counters["allocs/update"] = static_cast<double>(g_allocations.load()) /
                                      static_cast<double>(state.iterations());
    g_sounds.stopAll();
    s.update();
}
BENCHMARK(BM_UpdateWith256PlayingSources)->Unit(benchmark::kMicrosecond);

void BM_GatedPoll(benchmark::State& state)
{
    Session& s = session();
    s.update();
    g_allocations = 0;
    g_countAllocations = true;
    for (auto _ : state)
        g_sounds.poll();
    g_countAllocations = false;
    state.counters["allocs/poll"] = static_cast<double>(g_allocations.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GatedPoll);

// ---- protocol sounds ----

// Catalogue ids apart from those of the catalogue-loading benchmark (a load adds to the tables).
constexpr uint16_t kBenchAttack = 60001;   // a spell attack: "/short.ogg", preloaded
constexpr uint16_t kBenchMoveItem = 60002; // an item movement, switched off in the settings
const SoundPosition kBenchPlayer{1000, 1000, 7};

void prepareProtocolSounds(Session& s)
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    namespace proto = lumaris::protobuf::sounds;
    proto::Sounds sounds;
    proto::Sound* sound = sounds.add_sound();
    sound->set_id(60001);
    sound->set_filename("/short.ogg");
    const std::pair<uint16_t, proto::ENumericSoundType> effects[] = {
        {kBenchAttack, proto::NUMERIC_SOUND_TYPE_SPELL_ATTACK},
        {kBenchMoveItem, proto::NUMERIC_SOUND_TYPE_ITEM_MOVEMENT}};
    for (const auto& [id, type] : effects) {
        proto::NumericSoundEffect* effect = sounds.add_numeric_sound_effect();
        effect->set_id(id);
        effect->set_numeric_sound_type(type);
        effect->mutable_simple_sound_effect()->set_sound_id(60001);
    }
    fs::create_directories(s.dir / "protocol");
    s.write("protocol/sounds.bin", sounds.SerializeAsString());
    s.write("protocol/catalog-sound.json", R"([{"type": "sounds", "file": "sounds.bin"}])");
    g_sounds.loadClientFiles("/protocol/");
    s.write("settings.luml", "soundMoveItem: false\n");
    g_configs.loadSettings("/settings.luml");
    g_sounds.refreshProtocolSoundSettings();
    g_sounds.setLocalPlayerPositionSource([] { return std::optional<SoundPosition>(kBenchPlayer); });
}

// A request that plays the preloaded sound three tiles away; between requests (untimed) the
// clock moves past the repeat guard and the finished source is released.
void BM_ProtocolSoundPlays(benchmark::State& state)
{
    Session& s = session();
    prepareProtocolSounds(s);
    const SoundPosition at{1003, 1000, 7};
    int64_t played = 0;
    for (auto _ : state) {
        g_sounds.playProtocolSoundEffect(1, kBenchAttack, at);
        state.PauseTiming();
        if (!g_sounds.getSources().empty()) {
            ++played;
            g_sounds.getSources().back()->stop();
        }
        s.now += 1000 * 1000;
        s.update();
        state.ResumeTiming();
    }
    // 1 when every request played.
    state.counters["played"] = static_cast<double>(played) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProtocolSoundPlays)->Unit(benchmark::kMicrosecond);

// Requests dropped by a switch of the settings (0), by the repeat guard (1) and by the distance
// (2), counted for heap allocations.
void BM_ProtocolSoundDropped(benchmark::State& state)
{
    Session& s = session();
    prepareProtocolSounds(s);
    const SoundPosition near{1002, 1000, 7};
    const SoundPosition far{1009, 1000, 7};
    s.now += 1000 * 1000;
    s.update();
    g_sounds.playProtocolSoundEffect(1, kBenchAttack, near); // the guard's entry
    const size_t sources = g_sounds.getSources().size();
    const int which = static_cast<int>(state.range(0));
    const uint16_t effect = which == 0 ? kBenchMoveItem : kBenchAttack;
    const SoundPosition& at = which == 2 ? far : near;
    if (which == 2) {
        s.now += 1000 * 1000; // past the guard: the distance drops it
        g_clock.setMicros(s.now);
    }
    g_allocations = 0;
    g_countAllocations = true;
    for (auto _ : state)
        g_sounds.playProtocolSoundEffect(1, effect, at);
    g_countAllocations = false;
    state.counters["allocs/request"] = static_cast<double>(g_allocations.load()) /
                                       static_cast<double>(state.iterations());
    state.counters["played"] = static_cast<double>(g_sounds.getSources().size() - sources);
    g_sounds.stopAll();
    s.update();
}
BENCHMARK(BM_ProtocolSoundDropped)->Arg(0)->Arg(1)->Arg(2);

void BM_VorbisDecodeStereo44k(benchmark::State& state)
{
    session();
    std::vector<char> pcm(1 << 20);
    double audioSeconds = 0;
    for (auto _ : state) {
        const auto file = SoundFile::loadSoundFile("/music.ogg");
        int64_t bytes = 0;
        for (int got; (got = file->read(pcm.data(), static_cast<int>(pcm.size()))) > 0;)
            bytes += got;
        audioSeconds += static_cast<double>(bytes) / (44100.0 * 4);
    }
    state.counters["xRealTime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisDecodeStereo44k)->Unit(benchmark::kMillisecond);

// A stream's play fills and queues all four buffers; its stop takes them back.
void BM_StreamRefill(benchmark::State& state)
{
    session();
    g_sounds.ensureContext();
    StreamSoundSource stream;
    stream.setLooping(true);
    stream.setSoundFile(SoundFile::loadSoundFile("/music.ogg"));
    for (auto _ : state) {
        stream.play();
        stream.stop();
    }
    state.counters["refills"] = benchmark::Counter(static_cast<double>(state.iterations() * 4),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StreamRefill)->Unit(benchmark::kMillisecond);

// 20,000 sounds, 10,000 effects (half simple, half choosing from three) and 1,000 object
// streams of four appearances each.
void BM_LoadSoundCatalogue(benchmark::State& state)
{
    Session& s = session();
    namespace proto = lumaris::protobuf::sounds;
    proto::Sounds sounds;
    for (uint32_t i = 1; i <= 20000; ++i) {
        proto::Sound* sound = sounds.add_sound();
        sound->set_id(i);
        sound->set_filename("sound-" + std::to_string(i) + ".ogg");
    }
    for (uint32_t i = 1; i <= 10000; ++i) {
        proto::NumericSoundEffect* effect = sounds.add_numeric_sound_effect();
        effect->set_id(i);
        effect->set_numeric_sound_type(proto::NUMERIC_SOUND_TYPE_SPELL_ATTACK);
        if (i % 2 == 0) {
            effect->mutable_simple_sound_effect()->set_sound_id(i);
        } else {
            for (uint32_t k = 0; k < 3; ++k)
                effect->mutable_random_sound_effect()->add_random_sound_id(i + k);
        }
    }
    for (uint32_t i = 1; i <= 1000; ++i) {
        proto::AmbienceObjectStream* stream = sounds.add_ambience_object_stream();
        stream->set_id(i);
        for (uint32_t k = 0; k < 4; ++k)
            stream->add_counted_appearance_types(i * 4 + k);
        stream->set_max_sound_distance(i % 10);
        proto::AppearanceTypesCountSoundEffect* sound = stream->add_sound_effects();
        sound->set_count(1);
        sound->set_looping_sound_id(i);
    }
    fs::create_directories(s.dir / "things");
    s.write("things/sounds.bin", sounds.SerializeAsString());
    s.write("things/catalog-sound.json", R"([{"type": "sounds", "file": "sounds.bin"}])");
    for (auto _ : state)
        benchmark::DoNotOptimize(g_sounds.loadClientFiles("/things/"));
}
BENCHMARK(BM_LoadSoundCatalogue)->Unit(benchmark::kMillisecond);

void BM_DebugSnapshotWith256PlayingSources(benchmark::State& state)
{
    Session& s = session();
    std::vector<std::shared_ptr<SoundSource>> held;
    for (int i = 0; held.size() < 256; ++i) {
        auto source = g_sounds.playOnChannel(i % 14, "/short.ogg", 0, 0.1f * static_cast<float>(i % 7 + 1), 1.0f);
        if (!source)
            break;
        source->setLooping(true);
        held.push_back(source);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(g_sounds.getDebugSnapshot());
    state.counters["sources"] = static_cast<double>(held.size());
    g_sounds.stopAll();
    s.update();
}
BENCHMARK(BM_DebugSnapshotWith256PlayingSources)->Unit(benchmark::kMicrosecond);

} // namespace

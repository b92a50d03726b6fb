// Start-up cost of the real client on the shipped work directory: from the process start to
// the end of init.lua, to the start of the main loop, and to the first frame on screen, with
// the peak resident memory of the process. Then the CPU time (every thread) per second of wall
// time of the same client a second after its loop started: the shipped sample game replays its
// recording then, so this is the cost of a game on screen, not of an idle client (the idle
// figure is scripts/measure-idle.sh's static widget). Needs an X display (run under xvfb-run).
//
// The first frame is observed through a screenshot asked for when the loop starts: it is
// taken right after the first frame was drawn, so its file time bounds the first frame from
// above (it includes the PNG encoding on a worker).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path clientBinary()
{
    // The benchmarks sit in <build>/bench, the client in <build>/bin.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "velmora";
}

fs::path shippedWorkDir() { return fs::path(__FILE__).parent_path().parent_path() / "data"; }

double wallMs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Wall-clock milliseconds of the log line holding `marker` ("[YYYY-MM-DD HH:MM:SS.mmm]").
double logLineMs(const std::string& log, const std::string& marker)
{
    const size_t at = log.find(marker);
    if (at == std::string::npos)
        return -1;
    const size_t lineStart = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    std::tm tm{};
    int ms = 0;
    if (std::sscanf(log.c_str() + lineStart, "[%d-%d-%d %d:%d:%d.%d]", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7)
        return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return double(std::mktime(&tm)) * 1000.0 + ms;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A copy of the shipped work directory whose init.lua ends with `extra`.
fs::path prepareWorkDir(const std::string& extra)
{
    const fs::path dir = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::copy(shippedWorkDir(), dir, fs::copy_options::recursive);
    fs::create_directories(dir / "user");
    std::ofstream(dir / "init.lua", std::ios::app) << extra;
    return dir;
}

// Starts the client in dir with its output in dir/output.txt.
pid_t startClient(const fs::path& binary, const fs::path& dir)
{
    const fs::path log = dir / "output.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        const std::string userDir = "--user-dir=" + (dir / "user").string();
        execl(binary.c_str(), binary.c_str(), userDir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// User plus system CPU seconds of every thread of the process so far.
double processCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold blanks) start after the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Whether the client can run here; otherwise the benchmark is skipped with the reason.
bool canRunClient(benchmark::State& state, const fs::path& binary)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return false;
    }
    if (!fs::exists(binary)) {
        state.SkipWithError("client binary not built");
        return false;
    }
    return true;
}

void BM_StartupShippedWorkDir(benchmark::State& state)
{
    const fs::path binary = clientBinary();
    if (!canRunClient(state, binary))
        return;

    double initEnd = 0, loopStart = 0, firstFrame = 0, peakRssMb = 0;
    for (auto _ : state) {
        const fs::path dir = prepareWorkDir(
            "\nfunction g_app.onRun() g_logger.info('BENCH loop start') g_app.doScreenshot('first.png')\n"
            "  g_dispatcher.scheduleEvent(function() g_app.exit() end, 500) end\n");
        const fs::path log = dir / "output.txt";
        const double started = wallMs();
        const pid_t pid = startClient(binary, dir);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);

        const std::string output = readFile(log);
        struct stat shot
        {};
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || stat((dir / "user" / "first.png").c_str(), &shot) != 0) {
            state.SkipWithError(("client run failed:\n" + output).c_str());
            fs::remove_all(dir);
            return;
        }
        const double frame = double(shot.st_mtim.tv_sec) * 1000.0 + double(shot.st_mtim.tv_nsec) / 1e6 - started;
        initEnd += logLineMs(output, "init.lua finished") - started;
        loopStart += logLineMs(output, "BENCH loop start") - started;
        firstFrame += frame;
        peakRssMb = std::max(peakRssMb, double(usage.ru_maxrss) / 1024.0);
        state.SetIterationTime(frame / 1000.0);
        fs::remove_all(dir);
    }
    // Means over the runs; the peak memory is the largest seen.
    const double runs = double(state.iterations());
    state.counters["init_lua_end_ms"] = initEnd / runs;
    state.counters["loop_start_ms"] = loopStart / runs;
    state.counters["first_frame_ms_upper"] = firstFrame / runs;
    state.counters["peak_rss_MB"] = peakRssMb;
}

// The client on the shipped work directory, whose sample game replays its recording: one
// second after the loop started (the first frames are drawn by then) the CPU time of the
// process is read, and again three seconds later; the figure is CPU seconds per wall second
// (1.0 is one core busy).
void BM_IdleClientCpu(benchmark::State& state)
{
    const fs::path binary = clientBinary();
    if (!canRunClient(state, binary))
        return;
    constexpr double kIdleSeconds = 3.0;
    double cpuPerSecond = 0;
    double peakRssMb = 0;
    for (auto _ : state) {
        const fs::path dir = prepareWorkDir(
            "\nfunction g_app.onRun()\n"
            "  g_dispatcher.scheduleEvent(function() g_logger.info('BENCH idle start') end, 1000)\n"
            "  g_dispatcher.scheduleEvent(function() g_app.exit() end, 5000) end\n");
        const pid_t pid = startClient(binary, dir);
        double cpuStart = -1, wallStart = 0;
        // Waits for the marker (at most 30 s), then measures the idle window.
        for (int i = 0; i < 3000 && cpuStart < 0; ++i) {
            if (readFile(dir / "output.txt").find("BENCH idle start") != std::string::npos) {
                cpuStart = processCpuSeconds(pid);
                wallStart = wallMs();
                break;
            }
            usleep(10000);
        }
        double cpuEnd = -1, wallEnd = 0;
        if (cpuStart >= 0) {
            usleep(useconds_t(kIdleSeconds * 1e6));
            cpuEnd = processCpuSeconds(pid);
            wallEnd = wallMs();
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const std::string output = readFile(dir / "output.txt");
        fs::remove_all(dir);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || cpuStart < 0 || cpuEnd < 0) {
            state.SkipWithError(("client run failed:\n" + output).c_str());
            return;
        }
        cpuPerSecond += (cpuEnd - cpuStart) / ((wallEnd - wallStart) / 1000.0);
        peakRssMb = std::max(peakRssMb, double(usage.ru_maxrss) / 1024.0);
        state.SetIterationTime(kIdleSeconds);
    }
    state.counters["idle_cpu_per_s"] = cpuPerSecond / double(state.iterations());
    state.counters["peak_rss_MB"] = peakRssMb;
}

} // namespace

BENCHMARK(BM_StartupShippedWorkDir)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IdleClientCpu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

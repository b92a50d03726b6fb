// Start-up cost of the real client on the shipped work directory: from the process start to
// the end of init.lua, to the start of the main loop, and to the first frame on screen, with
// the peak resident memory of the process. Needs an X display (run under xvfb-run).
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

fs::path shippedWorkDir()
{
    return fs::path(__FILE__).parent_path().parent_path() / "data";
}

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

void BM_StartupShippedWorkDir(benchmark::State& state)
{
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display (run under xvfb-run)");
        return;
    }
    const fs::path binary = clientBinary();
    if (!fs::exists(binary)) {
        state.SkipWithError("client binary not built");
        return;
    }

    double initEnd = 0, loopStart = 0, firstFrame = 0, peakRssMb = 0;
    for (auto _ : state) {
        const fs::path dir = fs::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::copy(shippedWorkDir(), dir, fs::copy_options::recursive);
        fs::create_directories(dir / "user");
        std::ofstream(dir / "init.lua", std::ios::app)
            << "\nfunction g_app.onRun() g_logger.info('BENCH loop start') g_app.doScreenshot('first.png')\n"
               "  g_dispatcher.scheduleEvent(function() g_app.exit() end, 500) end\n";

        const fs::path log = dir / "output.txt";
        const double started = wallMs();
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
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);

        const std::string output = readFile(log);
        struct stat shot{};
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

} // namespace

BENCHMARK(BM_StartupShippedWorkDir)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

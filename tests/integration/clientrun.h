#pragma once

// Runs the real client binary on small work directories written by the test, under the
// virtual X server the test runner provides, and reads what it prints and writes.
// runLuaChecks runs a Lua script as init.lua with a few assertion helpers and collects its
// verdicts.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace clientrun {

namespace fs = std::filesystem;

inline const std::string kBinary = std::string(VELMORA_BINARY_DIR) + "/bin/velmora";

inline const std::string kOptionsText =
    " [options]\n\nGeneral options:\n  --help, -h, /?              Show this help message and exit\n  --user-dir=<path>        "
    "   Use <path> for configs/profiles instead of the default user dir\n  --encrypt <password>        Encrypt assets "
    "(requires ENABLE_ENCRYPTION == 1 && ENABLE_ENCRYPTION_BUILDER == 1 build)\n\nDAT debugging:\n  "
    "--dump-dat-to-json=<path|ver> Dump the specified Velmora DAT file or version as JSON (requires FRAMEWORK_EDITOR "
    "build)\n    --dump-dat-output=<path>    Write JSON to file instead of stdout\n    --dump-dat-compact          "
    "Emit compact (single-line) JSON\n";

struct RunResult
{
    bool exited = false; // normal exit (not killed, not timed out)
    int exitCode = -1;
    bool timedOut = false;
    int killedBy = 0;   // the signal that ended the process (not the time-out's)
    std::string output; // stdout and stderr
};

// A temporary work directory (with a user directory inside) removed at the end.
class WorkDir
{
public:
    WorkDir()
    {
        std::string pattern = (fs::temp_directory_path() / "velmora-it-XXXXXX").string();
        m_dir = mkdtemp(pattern.data());
        fs::create_directories(userDir());
    }
    ~WorkDir()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const fs::path& dir() const { return m_dir; }
    fs::path userDir() const { return m_dir / "user"; }
    void write(const std::string& name, const std::string& text) const
    {
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    std::string userDirArg() const { return "--user-dir=" + userDir().string(); }

private:
    fs::path m_dir;
};

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs the client in `cwd`. `whileRunning` is called every 20 ms with the output so far and
// the pid; the run is killed after `timeout`, which only ends a failing run: a loaded machine
// running a ThreadSanitizer build may take a minute just to start the client.
inline RunResult runClient(const fs::path& cwd, const std::vector<std::string>& args,
                           const std::function<void(const std::string&, pid_t)>& whileRunning = nullptr,
                           std::chrono::seconds timeout = std::chrono::seconds(240), bool checkLeaks = true)
{
    const fs::path log = cwd / "client-output.txt";
    // Everything the child needs is prepared before the fork: the test process runs threads
    // (servers, pools), and a child of a threaded process may only make async-signal-safe
    // calls before exec; an allocation there can wait forever on a lock another thread held.
    //
    // The OpenGL driver is unloaded before the leak check runs, so its leaks cannot be told
    // apart by library name: leaks do not change the exit code here, and the run is checked
    // below for leaks in our own code instead.
    std::vector<std::string> env;
    bool hasGl = false, hasAl = false;
    std::string lsan = "LSAN_OPTIONS=exitcode=0";
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LSAN_OPTIONS=", 0) == 0) {
            lsan = entry + (entry.size() > 13 ? ":" : "") + "exitcode=0";
            continue;
        }
        hasGl = hasGl || entry.rfind("LIBGL_ALWAYS_SOFTWARE=", 0) == 0;
        hasAl = hasAl || entry.rfind("ALSOFT_DRIVERS=", 0) == 0;
        env.push_back(entry);
    }
    env.push_back(lsan);
    if (!hasGl)
        env.emplace_back("LIBGL_ALWAYS_SOFTWARE=1");
    // Scripts that play sounds get OpenAL Soft's silent output device, on any machine.
    if (!hasAl)
        env.emplace_back("ALSOFT_DRIVERS=null");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kBinary.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string logPath = log.string();
    const std::string cwdPath = cwd.string();

    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
        if (chdir(cwdPath.c_str()) != 0)
            _exit(127);
        execve(kBinary.c_str(), argv.data(), envp.data());
        _exit(127);
    }

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        if (whileRunning)
            whileRunning(readFile(log), pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.output = readFile(log);
    // A fatal exit leaves the Lua state open: what hangs off it is not a leak of ours.
    if (const size_t leaks = result.output.find("LeakSanitizer"); checkLeaks && leaks != std::string::npos) {
        EXPECT_EQ(result.output.find(std::string(VELMORA_SOURCE_DIR) + "/src/", leaks), std::string::npos)
            << "leak in the program's own code:\n"
            << result.output.substr(leaks);
    }
    // exitcode=0 above also silences the exit code of every other sanitizer report, so any
    // memory or undefined-behaviour error of the program fails the test here.
    for (const char* report : {"ERROR: AddressSanitizer", "runtime error:", "WARNING: ThreadSanitizer"})
        EXPECT_EQ(result.output.find(report), std::string::npos) << "sanitizer report:\n" << result.output;
    if (!result.timedOut && WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    }
    if (!result.timedOut && WIFSIGNALED(status))
        result.killedBy = WTERMSIG(status);
    return result;
}

// Runs `script` as init.lua of a fresh work directory; the script prints "EXITING" and flushes
// the output (a file's output is otherwise written only at the exit) when it asks the client
// to exit. Returns the run and the milliseconds from that line to the process end, at
// most one look at the output late (-1 when the line never came). A client still running
// `killAfter` (when not 0) after the line is killed: its run did not exit.
struct ExitRun
{
    RunResult run;
    int64_t exitMs = -1;
};
inline ExitRun runUntilExit(const std::string& script, std::chrono::seconds killAfter = std::chrono::seconds(0))
{
    WorkDir work;
    work.write("init.lua", script);
    std::chrono::steady_clock::time_point exiting{};
    auto lastLook = std::chrono::steady_clock::now();
    ExitRun result;
    result.run = runClient(work.dir(), {work.userDirArg()}, [&](const std::string& out, pid_t pid) {
        if (exiting == std::chrono::steady_clock::time_point{} && out.find("EXITING") != std::string::npos)
            exiting = std::chrono::steady_clock::now();
        lastLook = std::chrono::steady_clock::now();
        if (killAfter.count() > 0 && exiting != std::chrono::steady_clock::time_point{} &&
            lastLook - exiting > killAfter)
            kill(pid, SIGKILL);
    });
    // A client that prints the line and ends between two looks at its output exited within
    // the time since the last look: that is the bound measured then.
    if (exiting == std::chrono::steady_clock::time_point{} && result.run.output.find("EXITING") != std::string::npos)
        exiting = lastLook;
    if (exiting != std::chrono::steady_clock::time_point{})
        result.exitMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - exiting).count();
    return result;
}

// Decodes an 8-bit RGBA, non-interlaced PNG into rows of pixels (empty on any problem).
inline std::vector<uint8_t> decodeRgbaPng(const std::string& png, uint32_t& width, uint32_t& height)
{
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
               uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
    };
    if (png.size() < 33 || png.compare(12, 4, "IHDR") != 0 || png[24] != 8 || png[25] != 6 || png[28] != 0)
        return {};
    width = be32(16);
    height = be32(20);
    std::string idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(at);
        if (png.compare(at + 4, 4, "IDAT") == 0)
            idat.append(png, at + 8, length);
        at += 12 + length;
    }
    const size_t stride = size_t(width) * 4;
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        rawSize != raw.size())
        return {};
    std::vector<uint8_t> out(stride * height);
    for (size_t y = 0; y < height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* row = &out[y * stride];
        const uint8_t* up = y ? &out[(y - 1) * stride] : nullptr;
        for (size_t x = 0; x < stride; ++x) {
            const int a = x >= 4 ? row[x - 4] : 0, b = up ? up[x] : 0, c = (up && x >= 4) ? up[x - 4] : 0;
            int predictor = 0;
            switch (filter) {
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default: break;
            }
            row[x] = uint8_t(in[x] + predictor);
        }
    }
    return out;
}

// A screenshot the client wrote, decoded; at() answers {-1, -1, -1} outside it.
struct Screenshot
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;

    explicit Screenshot(const fs::path& path) { pixels = decodeRgbaPng(readFile(path), width, height); }
    bool valid() const { return !pixels.empty() && pixels.size() == size_t(width) * height * 4; }
    std::array<int, 3> at(std::pair<int, int> p) const
    {
        if (!valid() || p.first < 0 || p.second < 0 || uint32_t(p.first) >= width || uint32_t(p.second) >= height)
            return {-1, -1, -1};
        const size_t i = (size_t(p.second) * width + size_t(p.first)) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
};

// A rectangle a script printed as "RECT <name> x y width height" (all 0 when it did not).
struct PrintedRect
{
    int x = 0, y = 0, width = 0, height = 0;
    std::pair<int, int> centre() const { return {x + width / 2, y + height / 2}; }
    std::pair<int, int> offset(int dx, int dy) const { return {x + dx, y + dy}; }
};
inline PrintedRect printedRect(const std::string& output, const std::string& name)
{
    PrintedRect r;
    const size_t at = output.find("RECT " + name + " ");
    if (at != std::string::npos)
        std::sscanf(output.c_str() + at + 6 + name.size(), "%d %d %d %d", &r.x, &r.y, &r.width, &r.height);
    return r;
}

// A loopback port that was free a moment ago, for a script that opens its own server (or
// that must find nothing there). It is drawn below the system's range of ephemeral ports: a port
// the system handed out and took back could go at once to another test's outgoing connection
// (or its own listener on port 0) before the script binds it, and the bind then failed with
// "Address already in use". Tests running side by side draw from a random start.
inline int freeLoopbackPort()
{
    constexpr int First = 20000;
    constexpr int Count = 12000; // 20000..31999, below Linux's ephemeral range (32768 up)
    static unsigned state = unsigned(::getpid()) * 2654435761u ^
                            unsigned(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 200; ++attempt) {
        state = state * 1103515245u + 12345u;
        const int port = First + int((state >> 8) % Count);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        if (free)
            return port;
    }
    return 0;
}

// The script with every `name` replaced by `value`.
inline std::string withValue(std::string script, const std::string& name, const std::string& value)
{
    for (size_t at = script.find(name); at != std::string::npos; at = script.find(name, at + value.size()))
        script.replace(at, name.size(), value);
    return script;
}

inline size_t countOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + what.size()))
        ++n;
    return n;
}

inline bool hasDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

#define REQUIRE_DISPLAY()                                                                                              \
    do {                                                                                                               \
        if (!clientrun::hasDisplay())                                                                                  \
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";                                                 \
    } while (false)

// Assertion helpers for init.lua scripts. check(name, condition, detail) records one verdict;
// eq(name, got, want) compares deeply (tables by their fields); raises(name, f, ...) expects
// f(...) to raise an error and returns its message; finish() reports the count and exits.
inline const std::string kLuaCheckPrelude = R"(
local failures = 0
local function show(v, depth)
  depth = depth or 0
  if type(v) ~= 'table' or depth > 3 then
    return type(v) == 'string' and string.format('%q', v) or tostring(v)
  end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. show(v[k], depth + 1) end
  return '{' .. table.concat(parts, ', ') .. '}'
end
local function same(a, b)
  if type(a) ~= 'table' or type(b) ~= 'table' then return a == b end
  for k, v in pairs(a) do if not same(v, b[k]) then return false end end
  for k in pairs(b) do if a[k] == nil then return false end end
  return true
end
function check(name, condition, detail)
  if condition then
    print('CHECK ok ' .. name)
  else
    failures = failures + 1
    print('CHECK FAIL ' .. name .. (detail ~= nil and (': ' .. tostring(detail)) or ''))
  end
end
function eq(name, got, want)
  check(name, same(got, want), 'got ' .. show(got) .. ', want ' .. show(want))
end
function raises(name, f, ...)
  local ok, message = pcall(f, ...)
  check(name, not ok, 'no error raised')
  return tostring(message)
end
function finish()
  print('CHECKS DONE ' .. failures)
  g_app.exit()
end
)";

// Coroutine steps for init.lua: run(f) resumes f every 10 ms until it ends, then finishes;
// waitFor(cond, ms) yields until cond() holds (false when it did not within ms); sleepFor(ms)
// yields for that long; drawnShot(name) writes a screenshot (into the write directory) of a
// frame that shows everything the script changed before the call; frameShot (below) one whose
// pictures were drawn after a given time, and answers when each was drawn.
//
// A screenshot is taken at the main loop's next frame, and that frame may still show pools the
// logic loop filled before the change, or a frame buffer the main thread has just made anew
// for a new window size and that no fill has reached yet (a black picture): however long a
// script sleeps first, a loaded machine can take longer. drawnShot waits for one screenshot
// (a frame drawn after the change), yields once (the logic loop, which runs the script, fills
// the pools again after that frame) and then takes the one it keeps, which shows those fills.
inline const std::string kLuaAsync = R"lua(
function waitFor(cond, ms)
  local start = g_clock.realMillis()
  while not cond() do
    if g_clock.realMillis() - start > ms then return false end
    coroutine.yield()
  end
  return true
end
function sleepFor(ms)
  local start = g_clock.realMillis()
  waitFor(function() return g_clock.realMillis() - start >= ms end, ms + 1000)
end
function drawnShot(name, ms)
  local function written(file)
    local f = io.open(g_resources.getWriteDir() .. '/' .. file, 'rb')
    if f then f:close() end
    return f ~= nil
  end
  local first = 'settling-' .. name
  g_app.doScreenshot(first)
  local ok = waitFor(function() return written(first) end, ms or 30000)
  coroutine.yield()
  g_app.doScreenshot(name)
  ok = waitFor(function() return written(name) end, ms or 30000) and ok
  check('screenshot ' .. name, ok)
  return ok
end
-- A frame shows pictures the logic thread drew some time before, on a loaded machine seconds
-- before: frameShot(name, since, layer) takes screenshots into `name` until one shows, in the
-- given layer (a draw pool number) or else in every layer, a picture drawn after the clock time
-- `since` (g_clock.millis; a picture drawn after the time a script read shows what the script
-- changed before it) and answers the layers' times ({[layer]=milliseconds}, from
-- "onScreenshot"), nil when none did within a minute. Online only: off line the map's layers
-- keep their last pictures.
local shotFills = {}
function frameShot(name, since, layer)
  g_app.onScreenshot = function(file, fills) shotFills[file] = fills end
  local deadline = g_clock.realMillis() + 60000
  repeat
    shotFills[name] = nil
    g_app.doScreenshot(name)
    if not waitFor(function() return shotFills[name] ~= nil end, deadline - g_clock.realMillis()) then break end
    local oldest = math.huge
    for l, t in pairs(shotFills[name]) do
      if layer == nil or l == layer then oldest = math.min(oldest, t) end
    end
    if oldest ~= math.huge and oldest > since then return shotFills[name] end
  until g_clock.realMillis() > deadline
  check('screenshot ' .. name .. ' drawn after ' .. since, false)
  return nil
end
function run(f)
  local co = coroutine.create(f)
  local ev
  ev = g_dispatcher.cycleEvent(function()
    local ok, err = coroutine.resume(co)
    if not ok then check('script ran', false, err) end
    if not ok or coroutine.status(co) == 'dead' then ev:cancel(); finish() end
  end, 10)
end
)lua";

// Fails the test once for every "CHECK FAIL" line a checks script printed.
inline void addFailedChecks(const std::string& output)
{
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("CHECK FAIL ") != std::string::npos)
            ADD_FAILURE() << line;
    }
}

// The verdicts of a checks script's run: every failed check fails the test, and so does a run
// that did not reach finish() with none failed or did not exit cleanly.
inline void expectChecksPassed(const RunResult& r)
{
    addFailedChecks(r.output);
    EXPECT_NE(r.output.find("CHECKS DONE 0"), std::string::npos) << r.output;
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.output;
}

// Runs `script` (after the prelude) as init.lua of `work` (runLuaChecks: of a fresh work
// directory), with `files` written beside it; fails the test for every failed check and when
// finish() is not reached. Returns the whole output for further expectations.
inline std::string runLuaChecksIn(const WorkDir& work, const std::string& script,
                                  const std::vector<std::pair<std::string, std::string>>& files = {},
                                  std::chrono::seconds timeout = std::chrono::seconds(240))
{
    work.write("init.lua", kLuaCheckPrelude + script);
    for (const auto& [name, text] : files)
        work.write(name, text);
    const RunResult r = runClient(work.dir(), {work.userDirArg()}, nullptr, timeout);
    expectChecksPassed(r);
    return r.output;
}
inline std::string runLuaChecks(const std::string& script,
                                const std::vector<std::pair<std::string, std::string>>& files = {},
                                std::chrono::seconds timeout = std::chrono::seconds(240))
{
    const WorkDir work;
    return runLuaChecksIn(work, script, files, timeout);
}

// runLuaChecksIn with the coroutine steps before `script` and the user directory as the write
// directory (where screenshots land).
inline std::string runAsyncChecksIn(const WorkDir& work, const std::string& script)
{
    return runLuaChecksIn(work, kLuaAsync + "g_resources.setupUserWriteDir(g_app.getCompactName())\n" + script);
}

} // namespace clientrun

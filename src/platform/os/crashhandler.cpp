// Crash reports. Runs in a signal handler on the faulting thread, so everything here after
// installation uses only async-signal-safe calls on static buffers: no malloc, no logger, no
// stdio. The report head is formatted ahead of time (installCrashHandler and
// setCrashReportInfo); symbol names are demangled in a forked child because the demangler
// allocates, and a child that cannot finish in time (the heap may be what broke) only costs
// the readable names.

#include "platform/os/platform.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <fmt/format.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr size_t kNameLimit = 1023;

struct ExceptionEntry
{
    uint32_t code;
    const char* name;
};

constexpr ExceptionEntry kExceptions[] = {
    {0x80000001, "Guard page"},
    {0x80000002, "Datatype misalignment"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0xC0000005, "Access violation"},
    {0xC0000006, "In page error"},
    {0xC0000008, "Invalid handle"},
    {0xC000001D, "Illegal instruction"},
    {0xC0000025, "Noncontinuable exception"},
    {0xC0000026, "Invalid disposition"},
    {0xC000008C, "Array bounds exceeded"},
    {0xC000008D, "Float denormal operand"},
    {0xC000008E, "Float divide by zero"},
    {0xC000008F, "Float inexact result"},
    {0xC0000090, "Float invalid operation"},
    {0xC0000091, "Float overflow"},
    {0xC0000092, "Float stack check"},
    {0xC0000093, "Float underflow"},
    {0xC0000094, "Integer divide by zero"},
    {0xC0000095, "Integer overflow"},
    {0xC0000096, "Privileged instruction"},
    {0xC00000FD, "Stack overflow"},
};

const char* exceptionNameOf(uint32_t code)
{
    for (const auto& entry : kExceptions)
        if (entry.code == code)
            return entry.name;
    return "Unknown exception";
}

// Fixed-capacity text builder for the handler; silently truncates when full.
struct SafeText
{
    char* data;
    size_t capacity;
    size_t size = 0;

    void add(const char* text, size_t length)
    {
        const size_t n = length < capacity - size ? length : capacity - size;
        std::memcpy(data + size, text, n);
        size += n;
    }
    void add(const char* text) { add(text, std::strlen(text)); }
    void add(char c) { add(&c, 1); }
    void addNumber(uint64_t value, unsigned base, int minDigits, bool upper)
    {
        const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char buffer[32];
        int n = 0;
        do {
            buffer[n++] = digits[value % base];
            value /= base;
        } while (value != 0 && n < 32);
        while (n < minDigits && n < 32)
            buffer[n++] = '0';
        while (n > 0)
            add(buffer[--n]);
    }
};

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// The report head, lines 1 to 7, formatted outside the handler. Two slots, so an update from
// another thread never tears the one a crashing thread is reading.
struct HeadSlot
{
    char text[2048];
    size_t size;
};
HeadSlot g_heads[2];
std::atomic<int> g_activeHead{0};
std::atomic<long> g_utcOffset{0}; // seconds east of UTC when the head was last prepared

std::atomic<bool> g_installed{false};
std::atomic<pid_t> g_handlingThread{0};

alignas(16) char g_altStack[64 * 1024];
char g_report[64 * 1024];
char g_names[64 * 1024];
char g_cwd[4096];
// The loader names the main program by the path it was started with (often relative); the
// report gives its full path, read at installation.
char g_exePath[4096];
const void* g_exeBase = nullptr;
// Same two-slot scheme as the head: the handler never reads a path being rewritten.
char g_logFiles[2][4096];
std::atomic<int> g_activeLogFile{0};
char g_path[4096 + 32];

void prepareHead(const Platform::CrashReportInfo& info)
{
    const std::string head =
        fmt::format("== application crashed\napp name: {}\napp version: {}\nbuild compiler: {} - {}\n"
                    "build date: {}\nbuild type: {}\nbuild revision: {} ({})\n",
                    info.appName, info.appVersion, Platform::getBuildCompiler(), Platform::getBuildArch(),
                    Platform::getBuildDate(), Platform::getBuildType(), info.buildRevision, info.buildCommit);
    const int next = 1 - g_activeHead.load(std::memory_order_relaxed);
    HeadSlot& slot = g_heads[next];
    slot.size = std::min(head.size(), sizeof(slot.text));
    std::memcpy(slot.text, head.data(), slot.size);
    g_activeHead.store(next, std::memory_order_release);

    // Local time needs the time-zone rules, which the handler cannot load; keep the offset.
    const time_t now = std::time(nullptr);
    struct tm local
    {};
    if (localtime_r(&now, &local))
        g_utcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);
}

// "%b %d %Y %H:%M:%S" of the local time, from the offset kept at preparation.
void addCrashDate(SafeText& out)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct timespec now
    {};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t local = static_cast<int64_t>(now.tv_sec) + g_utcOffset.load(std::memory_order_relaxed);
    int64_t days = local / 86400;
    int64_t seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2);

    out.add(kMonths[month - 1]);
    out.add(' ');
    out.addNumber(static_cast<uint64_t>(day), 10, 2, false);
    out.add(' ');
    out.addNumber(static_cast<uint64_t>(year), 10, 4, false);
    out.add(' ');
    out.addNumber(static_cast<uint64_t>(seconds / 3600), 10, 2, false);
    out.add(':');
    out.addNumber(static_cast<uint64_t>(seconds / 60 % 60), 10, 2, false);
    out.add(':');
    out.addNumber(static_cast<uint64_t>(seconds % 60), 10, 2, false);
}

uintptr_t instructionPointer(void* context)
{
    if (!context)
        return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#elif defined(__i386__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#else
    (void)uc;
    return 0;
#endif
}

uintptr_t stackPointer(void* context)
{
    if (!context)
        return 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.sp);
#elif defined(__i386__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_ESP]);
#else
    (void)uc;
    return 0;
#endif
}

// A fault next to the interrupted stack pointer is the stack running into its guard page: a
// push or call just below it, or a write into a freshly reserved frame just above it.
bool isStackOverflow(const siginfo_t* info, void* context)
{
    if (!info || info->si_signo != SIGSEGV)
        return false;
    const uintptr_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t sp = stackPointer(context);
    if (sp == 0 || fault == 0)
        return false;
    return fault < sp ? sp - fault < (1u << 20) : fault - sp < (64u << 10);
}

struct Frame
{
    uintptr_t address;
    const char* module; // null: no module holds the address
    const char* symbol; // mangled as the loader knows it, or null
    uintptr_t displacement;
    const char* readable; // demangled, or the symbol itself
};
Frame g_frames[kMaxFrames];

// Demangles the frames' symbols in a child process (the demangler allocates; the child's heap
// is a copy, so a broken heap can at worst stall the child). Fills `readable`, falling back
// to the raw names when the child fails or takes longer than two seconds.
void demangleFrames(int count)
{
    for (int i = 0; i < count; ++i)
        g_frames[i].readable = g_frames[i].symbol;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    const pid_t child = _Fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        close(fds[0]);
        for (int i = 0; i < count; ++i) {
            const char* name = g_frames[i].symbol;
            if (!name)
                continue;
            int status = 0;
            char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
            const char* text = status == 0 && demangled ? demangled : name;
            writeAll(fds[1], text, std::min(std::strlen(text), kNameLimit));
            writeAll(fds[1], "", 1);
        }
        _exit(0);
    }

    close(fds[1]);
    size_t received = 0;
    bool complete = false;
    struct timespec start
    {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        struct timespec now
        {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= 2000)
            break;
        struct pollfd pfd
        {
            fds[0], POLLIN, 0
        };
        const int ready = ::poll(&pfd, 1, static_cast<int>(2000 - elapsed));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        const ssize_t n = ::read(fds[0], g_names + received, sizeof(g_names) - received);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            complete = true;
            break;
        }
        if (n < 0)
            break;
        received += static_cast<size_t>(n);
        if (received == sizeof(g_names))
            break;
    }
    close(fds[0]);
    kill(child, SIGKILL);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!complete)
        return;

    size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        if (!g_frames[i].symbol)
            continue;
        const void* end = pos < received ? std::memchr(g_names + pos, '\0', received - pos) : nullptr;
        if (!end) { // short answer: keep raw names from here on
            for (int k = i; k < count; ++k)
                g_frames[k].readable = g_frames[k].symbol;
            return;
        }
        g_frames[i].readable = g_names + pos;
        pos = static_cast<size_t>(static_cast<const char*>(end) - g_names) + 1;
    }
}

int collectFrames(uintptr_t faultAddress)
{
    void* addresses[kMaxFrames];
    const int total = backtrace(addresses, kMaxFrames);
    // Skip the handler's own frames: start at the faulting instruction when the unwinder
    // passed through the signal frame to it.
    int first = 0;
    for (int i = 0; i < total; ++i) {
        if (reinterpret_cast<uintptr_t>(addresses[i]) == faultAddress) {
            first = i;
            break;
        }
    }
    int count = 0;
    for (int i = first; i < total; ++i) {
        Frame& frame = g_frames[count++];
        frame = {reinterpret_cast<uintptr_t>(addresses[i]), nullptr, nullptr, 0, nullptr};
        // Above the faulting frame the addresses are return addresses, which may already lie
        // past the end of a calling function that never returns; look up the call itself.
        const uintptr_t lookup = i == first && first != 0 ? frame.address : frame.address - 1;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(lookup), &info) != 0) {
            frame.module = info.dli_fname && info.dli_fname[0] ? info.dli_fname : nullptr;
            if (g_exeBase && info.dli_fbase == g_exeBase && g_exePath[0])
                frame.module = g_exePath;
            if (info.dli_sname && info.dli_saddr) {
                frame.symbol = info.dli_sname;
                frame.displacement = frame.address - reinterpret_cast<uintptr_t>(info.dli_saddr);
            }
        }
    }
    return count;
}

void crashHandler(int signal, siginfo_t* info, void* context)
{
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    pid_t expected = 0;
    if (!g_handlingThread.compare_exchange_strong(expected, self)) {
        if (expected != self) {
            // Another thread is writing its report and will end the process.
            for (;;)
                pause();
        }
        // The handler itself faulted: give up and let the default action run.
        ::signal(signal, SIG_DFL);
        raise(signal);
        return;
    }

    const uint32_t code = isStackOverflow(info, context)
                              ? 0xC00000FD // Stack overflow
                              : Platform::exceptionCodeForSignal(signal, info ? info->si_code : 0);
    const uintptr_t address = instructionPointer(context);

    SafeText report{g_report, sizeof(g_report)};
    const HeadSlot& head = g_heads[g_activeHead.load(std::memory_order_acquire)];
    report.add(head.text, head.size);
    report.add("crash date: ");
    addCrashDate(report);
    report.add("\nexception: ");
    report.add(exceptionNameOf(code));
    report.add(" (0x");
    report.addNumber(code, 16, 8, true);
    report.add(")\nexception address: 0x");
    report.addNumber(address, 16, 8, true);
    report.add("\n  backtrace:\n");

    const int count = collectFrames(address);
    demangleFrames(count);
    for (int i = 0; i < count; ++i) {
        const Frame& frame = g_frames[i];
        report.add("    ");
        report.addNumber(static_cast<uint64_t>(i), 10, 0, false);
        report.add(": ");
        report.add(frame.module ? frame.module : "Unknown");
        if (frame.readable) {
            report.add(" (");
            report.add(frame.readable, std::min(std::strlen(frame.readable), kNameLimit));
            report.add("+0x");
            report.addNumber(frame.displacement, 16, 0, false);
            report.add(')');
        }
        report.add(" [0x");
        report.addNumber(frame.address, 16, 16, true);
        report.add("]\n");
    }
    report.add('\n');

    // The console log gets the report, the file gets appended, and the user learns where it is
    // (this replaces the desktop message box).
    writeAll(STDERR_FILENO, report.data, report.size);
    if (const char* logFile = g_logFiles[g_activeLogFile.load(std::memory_order_acquire)]; logFile[0]) {
        const int fd = ::open(logFile, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            writeAll(fd, report.data, report.size);
            ::close(fd);
        }
    }
    SafeText message{g_path, sizeof(g_path)};
    if (!getcwd(g_cwd, sizeof(g_cwd))) {
        static const char kNoDir[] = "Failed to get current directory for crash report\n";
        writeAll(STDERR_FILENO, kNoDir, sizeof(kNoDir) - 1);
    } else {
        message.add(g_cwd);
        if (message.size == 0 || g_path[message.size - 1] != '/')
            message.add('/');
        message.add("crashreport.log");
        message.add('\0');
        const int fd = ::open(g_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        char line[sizeof(g_path) + 128];
        SafeText status{line, sizeof(line)};
        if (fd >= 0) {
            writeAll(fd, report.data, report.size);
            ::close(fd);
            status.add("Crash report saved to file ");
        } else {
            status.add("Failed to save crash report to ");
        }
        status.add(g_path);
        status.add("\nThe application has crashed.\n\nA crash report has been written to:\n");
        status.add(g_path);
        status.add('\n');
        writeAll(STDERR_FILENO, status.data, status.size);
    }

    // End the process the way the signal would have: the default action, core dump included.
    struct sigaction fallback
    {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

} // namespace

std::string Platform::exceptionName(uint32_t code) { return exceptionNameOf(code); }

uint32_t Platform::exceptionCodeForSignal(int signal, int signalCode)
{
    switch (signal) {
        case SIGSEGV: return 0xC0000005; // Access violation
        case SIGBUS:
            return signalCode == BUS_ADRALN ? 0x80000002  // Datatype misalignment
                                            : 0xC0000006; // In page error (mapped file gone)
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTOVF: return 0xC0000095;
                case FPE_FLTDIV: return 0xC000008E;
                case FPE_FLTOVF: return 0xC0000091;
                case FPE_FLTUND: return 0xC0000093;
                case FPE_FLTRES: return 0xC000008F;
                case FPE_FLTINV: return 0xC0000090;
                case FPE_FLTSUB: return 0xC000008C;
                default: return 0xC0000094; // Integer divide by zero, the common case
            }
        case SIGILL: return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
        case SIGABRT: return 0xC0000025; // abort(): the program refused to go on
        default: return 0;
    }
}

void Platform::setCrashReportInfo(const CrashReportInfo& info) { prepareHead(info); }

void Platform::setCrashLogFile(const std::string& path)
{
    const int next = 1 - g_activeLogFile.load(std::memory_order_relaxed);
    const size_t n = std::min(path.size(), sizeof(g_logFiles[next]) - 1);
    std::memcpy(g_logFiles[next], path.data(), n);
    g_logFiles[next][n] = '\0';
    g_activeLogFile.store(next, std::memory_order_release);
}

void Platform::installCrashHandler()
{
    if (g_installed.exchange(true))
        return;
    if (g_heads[g_activeHead.load()].size == 0)
        prepareHead({});

    // The first backtrace loads the unwinder (it allocates); do it now, not while crashing.
    void* warmup[2];
    backtrace(warmup, 2);

    const ssize_t length = readlink("/proc/self/exe", g_exePath, sizeof(g_exePath) - 1);
    g_exePath[length > 0 ? length : 0] = '\0';
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&crashHandler), &self) != 0)
        g_exeBase = self.dli_fbase;

    // A stack overflow leaves no stack to run the handler on: give this thread another one.
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    sigaltstack(&stack, nullptr);

    struct sigaction action
    {};
    action.sa_sigaction = crashHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : kSignals)
        sigaction(signal, &action, nullptr);
}

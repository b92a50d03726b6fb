#include "main/displaylock.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Every test program but the display ones.
[[gnu::weak]] bool velmoraTestProgramUsesDisplay() { return false; }

namespace testmain {

std::string displayLockPath(std::string_view display)
{
    // "host:number.screen": the screen is dropped, the server is what the tests share.
    if (const size_t colon = display.rfind(':'); colon != std::string_view::npos) {
        if (const size_t dot = display.find('.', colon); dot != std::string_view::npos)
            display = display.substr(0, dot);
    }
    std::string path = "/tmp/velmora-display-";
    for (const char c : display) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
        path += plain ? c : '_';
    }
    path += ".lock";
    return path;
}

bool ctestGaveDisplay()
{
    const char* count = std::getenv("CTEST_RESOURCE_GROUP_COUNT");
    if (!count)
        return false;
    const int groups = std::atoi(count);
    for (int i = 0; i < groups; ++i) {
        const std::string group = "CTEST_RESOURCE_GROUP_" + std::to_string(i);
        const char* types = std::getenv(group.c_str());
        if (!types)
            continue;
        // The group's resource types, comma-separated, each with a variable of its own.
        std::string_view list(types);
        while (!list.empty()) {
            const size_t comma = list.find(',');
            const std::string_view type = list.substr(0, comma);
            if (type == "display" && std::getenv((group + "_DISPLAY").c_str()))
                return true;
            if (comma == std::string_view::npos)
                break;
            list.remove_prefix(comma + 1);
        }
    }
    return false;
}

bool wantsDisplayLock(bool displayProgram, int argc, char** argv)
{
    if (!displayProgram)
        return false;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || ctestGaveDisplay())
        return false;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--gtest_list_tests")
            return false;
    return true;
}

int takeDisplayLock(const std::string& path)
{
    // Readable and writable by everyone: the first user to run the tests makes the file, the
    // next ones lock it too (a lock needs only a read descriptor).
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0)
        fchmod(fd, 0666);
    else if (errno == EACCES)
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "test main: cannot open the display lock %s: %s\n", path.c_str(), std::strerror(errno));
        return -1;
    }
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        std::fprintf(stderr, "test main: cannot take the display lock %s: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace testmain

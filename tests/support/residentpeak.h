#pragma once

// The most the process's resident memory rose by while a piece of work ran: the kernel's
// high-water mark, set to what is resident when the work begins, against that. Unlike the heap's
// counters it sees what is touched, freed blocks the allocator keeps and memory libraries take
// for themselves included, and not room reserved and never touched.

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace support {

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 where there is none.
inline int64_t statusKib(const std::string& name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0)
            return std::stoll(line.substr(name.size() + 1));
    }
    return -1;
}

// In bytes; the heap's free pages go back to the system first, or freed memory that stays
// resident would be reused unseen.
inline uint64_t residentPeakDuring(const std::function<void()>& work)
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = statusKib("VmRSS");
    work();
    return uint64_t(std::max<int64_t>(statusKib("VmHWM") - before, 0)) << 10;
}

} // namespace support

#pragma once

// The operating-system name of this build as scripts and the game read it ("g_app.getOs"):
// "windows" on a Windows build, "mac" on a Mac build, "linux" otherwise. Fixed when the
// program is compiled; any thread.

namespace stdext {

constexpr const char* build_os_name()
{
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "mac";
#else
    return "linux";
#endif
}

} // namespace stdext

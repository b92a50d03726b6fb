// The main function of every test program: the environment the tests rely on is set up here,
// so a program gives the same results whether scripts/run-tests.sh, plain ctest or a person
// at a terminal starts it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <dlfcn.h>

#include "main/displaylock.h"
#include "main/sanitizeroptions.h"

// This process's own sanitizer settings: the runtimes read them before main runs, so they
// come from these hooks (the environment still overrides them flag by flag). Weak, so a
// test program can add to them with a definition of its own.
extern "C" [[gnu::weak]] const char* __asan_default_options()
{
    // The display programs open real windows, whose GL libraries have no frame pointers:
    // allocation stacks recorded with the full unwinder reach the frames (ours, Xlib's) that
    // the leak suppressions can name.
    return velmoraTestProgramUsesDisplay() ? VELMORA_TEST_ASAN_OPTIONS ":fast_unwind_on_malloc=0"
                                           : VELMORA_TEST_ASAN_OPTIONS;
}
extern "C" [[gnu::weak]] const char* __lsan_default_options() { return VELMORA_TEST_LSAN_OPTIONS; }
extern "C" [[gnu::weak]] const char* __ubsan_default_options() { return VELMORA_TEST_UBSAN_OPTIONS; }
extern "C" [[gnu::weak]] const char* __tsan_default_options() { return VELMORA_TEST_TSAN_OPTIONS; }

// A test that needs a display of its own asks CTest for a slot of the "display" resource;
// scripts/run-tests.sh names each of its virtual displays "d<number>", and CTest hands the
// test the one it got as "id:d<number>,slots:1". The program, and every program it starts,
// then uses that display. Any other id (a person's own display) leaves DISPLAY as it is.
static void useGivenDisplay()
{
    const char* type = std::getenv("CTEST_RESOURCE_GROUP_0");
    const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAY");
    if (!type || std::string_view(type) != "display" || !given)
        return;
    std::string_view slot(given);
    constexpr std::string_view prefix = "id:d";
    if (!slot.starts_with(prefix))
        return;
    slot.remove_prefix(prefix.size());
    const std::string_view number = slot.substr(0, slot.find(','));
    if (number.empty())
        return;
    for (const char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return;
    setenv("DISPLAY", (":" + std::string(number)).c_str(), 1);
}

// Mesa's GLX library keeps a small allocation for the life of the process, and the GL
// dispatch library unloads it from its destructor, which runs before LeakSanitizer's check at
// exit. The fast unwinder stops at the library's first frame (it has no frame pointers), so
// the leak's stack is an address in a module that is gone: "<unknown module>", which no
// suppression matches, and the program fails after its tests passed. Opened once more here
// and never unloaded, the library is still there to be named at the check whatever the
// unwinder recorded. Only programs that link the dispatch library pay for the load.
static void keepGlVendorLibraryLoaded()
{
    void* dispatch = dlopen("libGLX.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!dispatch)
        return;
    dlclose(dispatch);
    // The handle is kept on purpose: with RTLD_NODELETE no dlclose unloads the library.
    (void)dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_NODELETE);
}

// Present in every sanitizer runtime; absent in a build without one.
extern "C" [[gnu::weak]] void __sanitizer_set_death_callback(void (*callback)(void));

// What the tests, and the programs they start, put in the system's temporary folder goes into
// one folder of this process (TMPDIR), removed when the tests end, also when a sanitizer
// ends the program. A death test's child, which runs the test again and ends by _exit, cleans up
// nothing: the folders it made lie in its parent's and go with it.
static std::string& ownTemporaryFolder()
{
    static std::string path;
    return path;
}

static void removeOwnTemporaryFolder()
{
    std::error_code ec;
    if (!ownTemporaryFolder().empty())
        std::filesystem::remove_all(ownTemporaryFolder(), ec);
}

static void useOwnTemporaryFolder()
{
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / "velmora-tests-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return; // the tests use the system's folder as it is
    ownTemporaryFolder() = pattern;
    setenv("TMPDIR", pattern.c_str(), 1);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(removeOwnTemporaryFolder);
}

int main(int argc, char** argv)
{
    useGivenDisplay();
    // Plain `ctest -jN` under one display starts the display programs side by side: each then
    // waits for the others here. Held until the process ends.
    if (testmain::wantsDisplayLock(velmoraTestProgramUsesDisplay(), argc, argv))
        (void)testmain::takeDisplayLock(testmain::displayLockPath(std::getenv("DISPLAY")));
    keepGlVendorLibraryLoaded();

    // Inherited by every program a test starts (the client, re-run test children), and read
    // by the libraries of this one when they start: OpenAL Soft's silent output device, so
    // sound tests need no sound card and log no device errors; Mesa's software renderer on
    // the virtual display; the sanitizer settings above for the programs started.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("ASAN_OPTIONS", VELMORA_TEST_ASAN_OPTIONS, 0);
    setenv("LSAN_OPTIONS", VELMORA_TEST_LSAN_OPTIONS, 0);
    setenv("UBSAN_OPTIONS", VELMORA_TEST_UBSAN_OPTIONS, 0);
    setenv("TSAN_OPTIONS", VELMORA_TEST_TSAN_OPTIONS, 0);

    useOwnTemporaryFolder();

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    removeOwnTemporaryFolder();
    return result;
}

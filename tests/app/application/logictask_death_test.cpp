// The death of the logic-and-draw task seen from the main loop, end to end: the real
// application runs its loop with a window, the task dies of an escaped exception, and the main
// thread ends the process with the fatal line instead of drawing on forever.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "app/application/graphicalapplication.h"
#include "core/resources/resourcemanager.h"
#include "platform/os/platform.h"
#include "platform/window/platformwindow.h"

namespace {

// Draw events whose first question from the logic-and-draw loop throws.
class FailingDrawEvents : public ApplicationDrawEvents
{
public:
    void preLoad() override {}
    void draw(DrawPoolType) override {}
    bool canDraw(DrawPoolType) const override { throw std::runtime_error("the map vanished"); }
    bool isLoadingAsyncTexture() override { return false; }
    bool isUsingProtobuf() override { return false; }
    void onLoadingAsyncTextureChanged(bool) override {}
    void doMapScreenshot(std::string) override {}
};

// The folder the child works in. The child ends by the fatal exit and cleans up nothing, so
// the parent makes the folder and removes it; the child, which runs the test again from its
// start, finds the parent's folder in its environment.
constexpr const char* kDirVariable = "VELMORA_LOGIC_DEATH_DIR";

class ChildFolder
{
public:
    ChildFolder()
    {
        if (const char* given = std::getenv(kDirVariable); given && *given) {
            m_path = given;
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora_logic_death_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
        m_owner = true;
        setenv(kDirVariable, m_path.c_str(), 1);
    }
    ~ChildFolder()
    {
        if (!m_owner)
            return;
        unsetenv(kDirVariable);
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    bool m_owner = false;
};

[[noreturn]] void runUntilTheTaskDies(const std::filesystem::path& dir)
{
    std::vector<std::string> args = {"velmora"};
    g_platform.init(args);
    g_resources.init(args[0].c_str());
    g_resources.addSearchPath(dir.generic_string() + "/");
    g_resources.setWriteDir(dir.generic_string() + "/");
    g_app.init(args, std::make_unique<GraphicalApplicationContext>(32, std::make_shared<FailingDrawEvents>()));
    g_window->show();
    g_app.run();
    std::fputs("the main loop returned\n", stderr);
    std::exit(0);
}

TEST(LogicTaskDeathTest, MainLoopEndsTheProcessWhenTheTaskDies)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fatal exit skips the clean-up, so what the application holds is no leak here; the
    // child started by the death test reads its options from this environment.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : std::string()) + "detect_leaks=0").c_str(), 1);
    const ChildFolder dir;
    ASSERT_FALSE(dir.path().empty());
    EXPECT_EXIT(runUntilTheTaskDies(dir.path()), testing::ExitedWithCode(255),
                "The logic-and-draw task has stopped: the map vanished");
}

} // namespace

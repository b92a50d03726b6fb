// g_mouse over the X11 window: named cursors, the cursor stack and what the window shows.

#include "app/mouse/mouse.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/texturemanager.h"
#include "platform/x11/x11window.h"
#include "support/png_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Makes an opaque 3 by 3 image with four bytes per pixel, 36 bytes in all; the shade makes one
// cursor's pixels differ from another's.
PixelImage cursorPixels(uint8_t shade)
{
    PixelImage image;
    image.size = Size(3, 3);
    for (int i = 0; i < 9; ++i)
        image.pixels.insert(image.pixels.end(), {shade, shade, shade, 255});
    return image;
}

class MouseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window is installed before the display check because GoogleTest runs TearDown even
        // after a skip, and TearDown calls g_window.
        g_window.install(g_x11Window);
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        g_mouse.clearCursors();
        // The cursor stack is global and may hold entries from an earlier test; an empty name pops
        // the top one until none is left.
        while (g_mouse.isCursorChanged())
            g_mouse.popCursor("");
        for (const char* name : {"A", "B"})
            g_mouse.addCursor(name, cursorPixels(uint8_t(name[0])), Point(1, 1));
        g_window->restoreMouseCursor();
    }
    void TearDown() override
    {
        g_mouse.clearCursors();
        while (g_mouse.isCursorChanged())
            g_mouse.popCursor("");
        g_window->restoreMouseCursor();
    }

    // Asks the X11 window and not g_mouse, so the tests compare the stack with what is really
    // shown.
    static int shown() { return g_x11Window.getCurrentCursorId(); }
};

TEST_F(MouseTest, PoppingRestoresThePreviousCursorThenTheDefault)
{
    for (const bool withDefault : {true, false}) {
        SCOPED_TRACE(withDefault);
        // Also drops the "default" cursor of the first pass, so that the second pass runs without
        // one.
        g_mouse.clearCursors();
        for (const char* name : {"A", "B"})
            g_mouse.addCursor(name, cursorPixels(uint8_t(name[0])), Point(1, 1));
        if (withDefault)
            g_mouse.addCursor("default", cursorPixels(7), Point(0, 0));
        const int a = g_mouse.getCursorId("A"), b = g_mouse.getCursorId("B");
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);

        // The same cursor may be stacked more than once: the pushes give a, b, a with the last one
        // on top.
        for (const char* name : {"A", "B", "A"})
            EXPECT_TRUE(g_mouse.pushCursor(name));
        EXPECT_EQ(shown(), a);

        // By name: the topmost A goes, B is on top again.
        g_mouse.popCursor("A");
        EXPECT_EQ(g_mouse.getCursorStack(), (std::deque<int>{a, b}));
        EXPECT_EQ(shown(), b);
        // A name no cursor has takes the top.
        g_mouse.popCursor("nothing");
        // The unknown name removed b from the stack a, b, leaving a.
        EXPECT_EQ(g_mouse.getCursorStack(), std::deque<int>{a});
        EXPECT_EQ(shown(), a);
        // A known cursor that is not on the stack changes nothing.
        g_mouse.popCursor("B");
        EXPECT_EQ(g_mouse.getCursorStack(), std::deque<int>{a});

        g_mouse.popCursor("");
        EXPECT_FALSE(g_mouse.isCursorChanged());
        // Emptying the stack shows the "default" cursor if one was added; otherwise the id is -1
        // and the X cursor is 0, which is None.
        EXPECT_EQ(shown(), withDefault ? g_mouse.getCursorId("default") : -1);
        if (!withDefault) {
            EXPECT_EQ(g_x11Window.getShownCursor(), 0u);
        }

        // On an empty stack nothing happens, not even a window call.
        g_window->setMouseCursor(b);
        g_mouse.popCursor("");
        EXPECT_EQ(shown(), b);
        g_window->restoreMouseCursor();
    }
}

TEST_F(MouseTest, NamesMapToWindowCursorIds)
{
    EXPECT_FALSE(g_mouse.pushCursor("unknown"));
    EXPECT_FALSE(g_mouse.isCursorChanged());
    EXPECT_EQ(g_mouse.getCursorId("unknown"), -1);
    // Asked twice, because a lookup must not add the unknown name to the table.
    EXPECT_EQ(g_mouse.getCursorId("unknown"), -1);

    // Adding a name again replaces its id; pushing shows the new cursor.
    const int before = g_mouse.getCursorId("A");
    g_mouse.addCursor("A", cursorPixels(99), Point(0, 0));
    const int after = g_mouse.getCursorId("A");
    EXPECT_NE(after, before);
    EXPECT_TRUE(g_mouse.pushCursor("A"));
    EXPECT_EQ(shown(), after);

    // A cursor the window cannot make leaves the table alone.
    PixelImage broken = cursorPixels(1);
    // Five bytes cannot fill a 3 by 3 image that needs 36, so the window refuses it and the name
    // stays unknown.
    broken.pixels.resize(5);
    g_mouse.addCursor("broken", broken, Point(0, 0));
    EXPECT_EQ(g_mouse.getCursorId("broken"), -1);
    // Image files need the decoder that graphics start-up installs.
    g_mouse.addCursor("file", "/cursors/file.png", Point(0, 0));
    EXPECT_EQ(g_mouse.getCursorId("file"), -1);

    g_mouse.setUseNativeCursor(true);
    EXPECT_TRUE(g_mouse.isUsingNativeCursor());
    g_mouse.setUseNativeCursor(false);
    EXPECT_FALSE(g_mouse.isPressed(Fw::MouseNoButton));
}

// Cursor files as a module ships them: a LUML descriptor and PNG / APNG images made by our
// encoder, decoded through the decoder graphics start-up installs.
class CursorFileTest : public MouseTest
{
protected:
    void SetUp() override
    {
        MouseTest::SetUp();
        // The skip in the base SetUp only returns from that function, so this one has to stop by
        // itself.
        if (IsSkipped())
            return;
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-cursors-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        // mkdtemp has replaced the XXXXXX in place. The member is set only after that succeeds, so
        // an empty m_dir tells TearDown that there is nothing to undo.
        m_dir = pattern;
        g_resources.init("test");
        ASSERT_TRUE(g_resources.addSearchPath(m_dir.string()));
        g_window->setImageLoader(loadWindowImage);
        // The logged checks search the whole history, so messages from earlier tests must go
        // first.
        g_logger.clearHistory();

        fixtures::PngSpec still;
        still.width = still.height = 4;
        still.samples.assign(4 * 4 * 4, 200);
        write("cursors/images/arrow.png", fixtures::writePng(still));
        fixtures::ApngSpec animated;
        animated.width = animated.height = 4;
        // Two frames of different shades make the file a real animation.
        for (const uint8_t shade : {10, 20}) {
            fixtures::ApngFrame frame;
            frame.width = frame.height = 4;
            frame.delayNum = 5;
            frame.rgba.assign(4 * 4 * 4, shade);
            animated.frames.push_back(frame);
        }
        write("busy.png", fixtures::writeApng(animated));
    }
    void TearDown() override
    {
        if (!m_dir.empty()) {
            // The window is global, and NamesMapToWindowCursorIds counts on no decoder being
            // installed.
            g_window->setImageLoader(nullptr);
            g_resources.terminate();
            std::error_code ec;
            std::filesystem::remove_all(m_dir, ec);
        }
        MouseTest::TearDown();
    }

    void write(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
    }
    static bool logged(const std::string& text)
    {
        for (const Logger::LogMessage& line : g_logger.getHistory())
            if (line.message.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::filesystem::path m_dir;
};

TEST_F(CursorFileTest, LoadsEveryCursorAndShowsTheDefault)
{
    g_mouse.clearCursors();
    // "image" relative to the descriptor, or absolute in the resource tree; a missing image
    // costs only its own cursor.
    write("cursors/cursors.luml", "Cursors\n"
                                  "  default\n    image: images/arrow\n    hot-spot: 1 2\n"
                                  "  missing\n    image: images/none.png\n    hot-spot: 0 0\n"
                                  "  busy\n    image: /busy.png\n    hot-spot: 2 2\n");
    // The name has no extension, yet cursors.luml is found; images/arrow likewise finds arrow.png
    // beside the descriptor.
    g_mouse.loadCursors("/cursors/cursors");
    const int def = g_mouse.getCursorId("default");
    ASSERT_GE(def, 0);
    EXPECT_GE(g_mouse.getCursorId("busy"), 0);
    EXPECT_EQ(g_mouse.getCursorId("missing"), -1);
    EXPECT_TRUE(logged("Unable to load cursor missing"));
    // Loading shows the default cursor at once without putting it on the stack, as the next check
    // confirms.
    EXPECT_EQ(shown(), def);
    EXPECT_FALSE(g_mouse.isCursorChanged());
    EXPECT_TRUE(g_mouse.pushCursor("busy"));
    EXPECT_EQ(shown(), g_mouse.getCursorId("busy"));
}

// A missing hot-spot ends the reading at that entry, unlike a missing image. Cursors read before
// it stay, and those after it are not added, so "default" has no id and nothing is shown.
TEST_F(CursorFileTest, ACursorWithoutHotSpotEndsTheFile)
{
    g_mouse.clearCursors();
    write("cursors/cursors.luml", "Cursors\n"
                                  "  first\n    image: images/arrow.png\n    hot-spot: 0 0\n"
                                  "  broken\n    image: images/arrow.png\n"
                                  "  default\n    image: images/arrow.png\n    hot-spot: 0 0\n");
    g_mouse.loadCursors("/cursors/cursors.luml");
    EXPECT_GE(g_mouse.getCursorId("first"), 0);
    EXPECT_EQ(g_mouse.getCursorId("broken"), -1);
    EXPECT_EQ(g_mouse.getCursorId("default"), -1);
    EXPECT_TRUE(logged("Unable to load cursors file: "));
    EXPECT_EQ(shown(), -1);
}

} // namespace

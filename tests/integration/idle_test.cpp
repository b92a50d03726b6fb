// The idle client composes no frame, yet every kind of change still reaches the screen at
// once: the real client sleeps with nothing to do, and each test makes one kind of change and
// looks at the frames composed right after it (counted by the profiler's "DrawPool" section)
// and at a screenshot of the picture. Each check looks only once, after a fixed wait, so that
// nothing but the change itself wakes the client.

#include "clientrun.h"
#include "support/png_writer.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {

using namespace clientrun;

// A scene script calls idleThen once, which hooks onRun and then runs on timers: 4000 ms to
// settle, 500 ms idle between the counts c0 and c1, the change, waitMs, then the count, verify and
// the screenshot. Both c1 and the later count are taken before shotThenFinish starts polling every
// 10 ms, so its wake-ups are not counted. It gives up after 500 tries, about 5 s. composed()
// returns 0 while the profiler lists no DrawPool line. The box covers x 20 to 119 and y 20 to 79,
// so the tests probe its centre, (70,50).
const std::string kHarness = R"lua(
g_resources.setupUserWriteDir(g_app.getCompactName())
g_stats.resume()
function composed()
  for line in g_stats.get(2, 1000, false):gmatch('[^\n]+') do
    local section, calls = line:match('^(.-)|(%d+)|%d+$')
    if section == 'DrawPool' then return tonumber(calls) end
  end
  return 0
end
function after(ms, f) g_dispatcher.scheduleEvent(f, ms) end
function shotThenFinish(name)
  g_app.doScreenshot(name)
  local tries = 0
  local function look()
    local file = io.open(g_resources.getWriteDir() .. '/' .. name, 'rb')
    if file then file:close() finish() return end
    tries = tries + 1
    if tries > 500 then check('screenshot written', false) finish() return end
    after(10, look)
  end
  after(10, look)
end
-- Lets the start-up settle, checks that an idle stretch composes nothing (unless the
-- scene moves by itself), makes the change, and after waitMs checks that at least minFrames
-- were composed; then verify(frames) and a screenshot "after.png".
function idleThen(opts)
  -- Timed from the start of the main loop (init.lua runs before the first frame), and late
  -- enough that the sound device rests: while it mixes, its updates wake the client on their
  -- own beat and would hide a missing wake-up.
  g_app.onRun = function() after(4000, function()
    local c0 = composed()
    after(500, function()
      local c1 = composed()
      if not opts.moving then
        check('no frame composed while idle', c1 == c0, (c1 - c0) .. ' frames in 500 ms')
      end
      opts.change()
      after(opts.waitMs, function()
        local frames = composed() - c1
        check('frames composed after the change', frames >= (opts.minFrames or 1),
              frames .. ' in ' .. opts.waitMs .. ' ms')
        if opts.verify then opts.verify(frames) end
        shotThenFinish('after.png')
      end)
    end)
  end) end
end
local root = g_ui.getRootWidget()
box = g_ui.createWidget('UIWidget', root)
box:setRect({ x = 20, y = 20, width = 100, height = 60 })
box:setBackgroundColor('#ff0000ff')
)lua";

// A decoded screenshot: rows from top to bottom, four bytes per pixel, with no padding between
// rows.
struct Shot
{
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    // Does no range check; expectColour checks the size and both coordinates first. The cast keeps
    // the product out of 32-bit arithmetic. At width 800, pixel (70,50) starts at byte (50 * 800 +
    // 70) * 4 = 160280.
    const uint8_t* at(uint32_t x, uint32_t y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// Call it after runScene has returned, since the harness writes after.png just before it finishes.
Shot readShot(const WorkDir& work)
{
    Shot shot;
    shot.pixels = decodeRgbaPng(readFile(work.userDir() / "after.png"), shot.width, shot.height);
    return shot;
}

void expectColour(const Shot& shot, uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b)
{
    // These assertions return from this function before the pixel is read. An empty image passes
    // the size check as 0 == 0 and is stopped by the x check. Alpha is not compared.
    ASSERT_EQ(shot.pixels.size(), size_t(shot.width) * shot.height * 4);
    ASSERT_LT(x, shot.width);
    ASSERT_LT(y, shot.height);
    const uint8_t* p = shot.at(x, y);
    EXPECT_TRUE(p[0] == r && p[1] == g && p[2] == b)
        << "pixel (" << x << "," << y << ") is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

// Runs the harness plus `script`; `onLine` sees each "DO ..." line the script prints (once).
RunResult runScene(WorkDir& work, const std::string& script,
                   const std::function<void(const std::string&)>& onLine = nullptr)
{
    // The order matters: the harness uses check and finish, and the scene uses the harness's
    // functions and its box.
    work.write("init.lua", kLuaCheckPrelude + kHarness + script);
    // Kept outside the callback because the output handed in grows from call to call, and a line
    // already handled must not be acted on twice.
    size_t seen = 0;
    const RunResult r = runClient(work.dir(), {work.userDirArg()}, [&](const std::string& out, pid_t) {
        if (!onLine)
            return;
        // The leading newline limits matches to the start of a line.
        for (size_t at = out.find("\nDO ", seen); at != std::string::npos; at = out.find("\nDO ", seen)) {
            const size_t end = out.find('\n', at + 1);
            // The line has not fully arrived. `seen` stays put, so a later call finds it again in
            // full.
            if (end == std::string::npos)
                break;
            // Skips the four characters of "\nDO ". For "\nDO expose\n" found at 0, end is 10 and
            // the six characters from 4 are "expose".
            onLine(out.substr(at + 4, end - at - 4));
            // Stops on the newline, not after it, because that newline may also begin the next
            // "\nDO " match.
            seen = end;
        }
    });
    expectChecksPassed(r);
    return r;
}

// The client's top-level window, found by its title.
Window findWindow(Display* display, const std::string& title)
{
    // XQueryTree lists direct children only, so a window that a window manager has put inside a
    // frame is not found.
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            // A window without a name is skipped. Xlib allocates both the name and the child list,
            // so each is released with XFree.
            if (XFetchName(display, children[i], &name) && name) {
                if (title == name)
                    found = children[i];
                XFree(name);
            }
        }
        XFree(children);
    }
    return found;
}

TEST(IdleClient, AWidgetChangeShowsInTheNextFrame)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    runScene(work, R"lua(
idleThen({ waitMs = 200,
  change = function() box:setBackgroundColor('#00ff00ff') end,
  verify = function(frames) check('one change, one frame', frames == 1, frames) end })
)lua");
    // Green at the box's centre shows that the single frame counted already held the new colour.
    expectColour(readShot(work), 70, 50, 0, 255, 0);
}

TEST(IdleClient, AHoverShowsInTheNextFrame)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    // The pointer starts away from the window.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 1200, 1000);
    // Waits until the server has handled the warp, so the pointer is out of the way before the
    // client starts.
    XSync(display, False);
    // The script prints screen coordinates: with the window at (100,40) it asks for (170,90), the
    // centre of the box. The flush is needed because output to a pipe is buffered, and the line
    // could otherwise arrive after the 600 ms wait.
    runScene(work, R"lua(
function box:onHoverChange(hovered) self:setBackgroundColor(hovered and '#00ff00ff' or '#ff0000ff') end
idleThen({ waitMs = 600,
  change = function()
    local p = g_window.getPosition()
    print(string.format('DO pointer %d %d', p.x + 70, p.y + 50))
    io.stdout:flush()
  end,
  verify = function() check('hovered', box:isHovered()) end })
)lua",
             [&](const std::string& line) {
                 int x = 0, y = 0;
                 if (std::sscanf(line.c_str(), "pointer %d %d", &x, &y) == 2) {
                     // With the root window as destination the coordinates are absolute. The move
                     // goes through this test's own X connection, so the client sees it as
                     // ordinary pointer input.
                     XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
                     XSync(display, False);
                 }
             });
    XCloseDisplay(display);
    expectColour(readShot(work), 70, 50, 0, 255, 0);
}

TEST(IdleClient, AnExposedWindowIsDrawnAgainAtOnce)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_TRUE(display);
    runScene(work, R"lua(
g_window.setTitle('velmora idle expose test')
idleThen({ waitMs = 400,
  change = function() print('DO expose') io.stdout:flush() end })
)lua",
             [&](const std::string& line) {
                 if (line != "expose")
                     return;
                 const Window window = findWindow(display, "velmora idle expose test");
                 // Inside the lambda a failed assertion leaves only the lambda; the scene still
                 // runs to its end.
                 ASSERT_NE(window, 0u);
                 // Zero width and height extend the area to the window's right and bottom edges,
                 // so the whole window is exposed.
                 XClearArea(display, window, 0, 0, 0, 0, True); // True: send Expose
                 XSync(display, False);
             });
    XCloseDisplay(display);
    expectColour(readShot(work), 70, 50, 255, 0, 0);
}

TEST(IdleClient, AResizeShowsInTheNextFrame)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    // The size is checked twice, as the window reports it and as the screenshot's dimensions. The
    // box has a fixed rectangle, so its centre stays red at (70,50).
    runScene(work, R"lua(
idleThen({ waitMs = 500,
  change = function() g_window.resize({ width = 800, height = 640 }) end,
  verify = function() check('resized', g_window.getWidth() == 800 and g_window.getHeight() == 640) end })
)lua");
    const Shot shot = readShot(work);
    EXPECT_EQ(shot.width, 800u);
    EXPECT_EQ(shot.height, 640u);
    expectColour(shot, 70, 50, 255, 0, 0);
}

// The caret's blink is the only thing that moves: its changes wake the client by themselves.
TEST(IdleClient, ACaretBlinkShowsWhenItChanges)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    // A bitmap font whose every glyph is an 8 x 16 white box.
    fixtures::PngSpec sheet;
    sheet.width = 128;
    sheet.height = 224;
    // Fully white and opaque. At 8 x 16 per glyph the sheet holds 16 columns and 14 rows.
    sheet.samples.assign(size_t(sheet.width) * sheet.height * 4, 255);
    work.write("sheet.png", fixtures::writePng(sheet));
    work.write("boxes.lufont", "Font\n  name: boxes\n  texture: /sheet.png\n  glyph-size: 8 16\n  height: 16\n");
    // `moving` skips the idle check, since the caret blinks on its own. The 400 ms wait is long
    // enough to include the hide at 334 ms.
    runScene(work, R"lua(
check('font', g_fonts.importFont('/boxes'))
edit = g_ui.createWidget('UITextEdit', g_ui.getRootWidget())
edit:setFont('boxes')
edit:setRect({ x = 20, y = 100, width = 100, height = 20 })
edit:setText('abc')
edit:focus()
idleThen({ moving = true, waitMs = 400, minFrames = 2,
  -- A cursor move restarts the blink shown: one frame for the move, one when it hides at 334 ms.
  change = function() edit:setCursorPos(1) end })
)lua");
}

TEST(IdleClient, AnAnimatedTextureShowsEachStep)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    fixtures::ApngSpec spec;
    spec.width = spec.height = 8;
    // The two frames are plain red and plain green, so each step changes the picture.
    for (const uint8_t red : {uint8_t(255), uint8_t(0)}) {
        fixtures::ApngFrame frame;
        frame.width = frame.height = 8;
        frame.delayNum = 5; // 50 ms
        // The loop appends, so the buffer must start empty to end at 8 * 8 * 4 = 256 bytes.
        frame.rgba.clear();
        for (int i = 0; i < 64; ++i)
            frame.rgba.insert(frame.rgba.end(), {red, uint8_t(255 - red), 0, 255});
        spec.frames.push_back(frame);
    }
    work.write("anim.png", fixtures::writeApng(spec));
    // The change does nothing: the animation alone has to wake the client. 500 ms hold about ten
    // steps of 50 ms, and asking for four leaves room for a slow machine.
    runScene(work, R"lua(
local image = g_ui.createWidget('UIWidget', g_ui.getRootWidget())
image:setRect({ x = 20, y = 100, width = 8, height = 8 })
image:setImageSource('/anim.png')
idleThen({ moving = true, waitMs = 500, minFrames = 4, change = function() end })
)lua");
}

TEST(IdleClient, AParticleEffectShowsEachUpdate)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    // One burst of a single particle with zero velocity and acceleration, so the frames counted do
    // not depend on it travelling.
    work.write("fx.lups", "Particle\n  name: p\n  position-radius: 0\n  velocity: 0\n  acceleration: 0\n"
                          "  duration: -1\n  size: 20 20\n  colors: blue\n"
                          "Effect\n  name: e\n  System\n    Emitter\n      particle-type: p\n"
                          "      burst-rate: 0\n      burst-count: 1\n");
    runScene(work, R"lua(
check('effect file', g_particles.importParticle('/fx'))
local particles = UIParticles.create()
particles:setParent(g_ui.getRootWidget())
particles:setRect({ x = 200, y = 200, width = 40, height = 40 })
particles:addEffect('e')
idleThen({ moving = true, waitMs = 500, minFrames = 4, change = function() end })
)lua");
}

} // namespace

// The window, input, graphics and shader tables as scripts see them in the real client under
// the virtual X server; input comes through XTest from this process, as a user's devices would
// send it.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "clientrun.h"
#include "support/png_writer.h"
#include "xpointer.h"

using namespace clientrun;

namespace {

// Polls cond every 25 ms; then runs nextStep, or fails `name` and finishes after `tries`.
const std::string kWaitFor = R"(
function waitFor(name, cond, nextStep, tries)
  tries = tries or 400
  if cond() then return nextStep() end
  if tries == 0 then
    check(name, false, 'timed out')
    return finish()
  end
  g_dispatcher.scheduleEvent(function() waitFor(name, cond, nextStep, tries - 1) end, 25)
end
local function sizeIs(w, h) return function() return g_window.getWidth() == w and g_window.getHeight() == h end end
)";

// The script and sendInput take turns through the client's output. The script settles the window
// size, prints READY with its position and size, and polls until key 65 and button 1 read as held;
// sendInput answers READY by pressing both. The script then does the checks that need held input,
// prints RELEASE, and waits until nothing is held before it finishes. Each of these input waits
// allows 2400 tries of 25 ms, about a minute. The resize to 100x100 should change nothing, so
// there is no condition to poll for, and it is looked at once after 300 ms.
TEST(LuaApiWindow, GeometryFullscreenAndHeldInput)
{
    REQUIRE_DISPLAY();
    WorkDir work;
    // The odd codes are asked while A and button 1 are down, since a false answer would prove
    // nothing otherwise. 321 is 256 + 65 and -191 is 65 - 256, so both become 65 when cut to a
    // byte and would then read as the held A. Likewise -255 becomes 1 as a byte, and 33 becomes 1
    // when taken modulo 32, which would hit the held button. The first resize to 700x500 gives the
    // next check a known old size to compare with.
    work.write("init.lua", kLuaCheckPrelude + kWaitFor + R"(
g_window.show()
g_window.setMinimumSize({width = 320, height = 240})
g_window.resize({width = 700, height = 500})
waitFor('first resize', sizeIs(700, 500), function()
  g_window.resize({width = 640, height = 480})
  eq('a resize shows at a later frame, not in the call', g_window.getSize(), {width = 700, height = 500})
  waitFor('resize to 640x480', sizeIs(640, 480), function()
    eq('width and height', {g_window.getWidth(), g_window.getHeight()}, {640, 480})
    g_window.resize({width = 100, height = 100})
    g_dispatcher.scheduleEvent(function()
      eq('a resize below the minimum size changes nothing', g_window.getSize(), {width = 640, height = 480})

      check('windowed at start', not g_window.isFullscreen())
      g_window.setFullscreen(true)
      g_window.setFullscreen(true)
      check('full screen', g_window.isFullscreen())
      g_window.setFullscreen(false)
      check('windowed again after one switch back', not g_window.isFullscreen())

      g_window.setKeyDelay(151, 5)
      g_window.setKeyDelay(321, 5)
      g_window.setMouseCursor(-1)
      g_window.poll()
      eq('display size fields', {g_window.getDisplayWidth(), g_window.getDisplayHeight()},
         {g_window.getDisplaySize().width, g_window.getDisplaySize().height})
      eq('platform', g_window.getPlatformType(), 'X11-GLX')

      local pos = g_window.getPosition()
      g_logger.info(string.format('READY %d %d %d %d', pos.x, pos.y, g_window.getWidth(), g_window.getHeight()))
      waitFor('A held', function() return g_window.isKeyPressed(65) end, function()
        waitFor('button held', function() return g_window.isMouseButtonPressed(1) end, function()
          eq('key codes are checked before they narrow to a byte',
             {g_window.isKeyPressed(321), g_window.isKeyPressed(-191), g_window.isKeyPressed(151)},
             {false, false, false})
          eq('any button', {g_window.isMouseButtonPressed(0), g_mouse.isPressed(0)}, {true, true})
          eq('buttons outside 0..31', {g_window.isMouseButtonPressed(33), g_mouse.isPressed(-255)}, {false, false})
          g_logger.info('RELEASE')
          waitFor('all released', function()
            return not g_window.isKeyPressed(65) and not g_window.isMouseButtonPressed(0)
          end, function()
            eq('no button held', {g_window.isMouseButtonPressed(0), g_mouse.isPressed(0)}, {false, false})
            finish()
          end, 2400)
        end, 2400)
      end, 2400)
    end, 300)
  end)
end)
)");

    // Once the script reports its window, the pointer moves into it, the left button and A go
    // down and stay held until the script has looked; then both are let go.
    struct XDisplayCloser
    {
        // XCloseDisplay returns an int and takes a plain pointer, so this small type adapts it to
        // unique_ptr, which does not call it for a null pointer.
        void operator()(Display* d) const { XCloseDisplay(d); }
    };
    // Stays null until the READY line is parsed. It lives outside the lambda because the
    // connection that pressed the key and button is used again for the release, there or after the
    // run.
    std::unique_ptr<Display, XDisplayCloser> display;
    // The lambda searches the output from its start on every call, so READY is found again each
    // time; these two flags make the press and the release happen once each, in that order.
    bool pressed = false;
    bool released = false;
    auto sendInput = [&](const std::string& output, pid_t) {
        if (!pressed) {
            const size_t at = output.find("READY ");
            if (at == std::string::npos)
                return;
            // "READY " is six characters long, so reading starts at the first number. With "READY
            // 10 20 640 480" the pointer goes to 10 + 320, 20 + 240, that is 330, 260.
            std::istringstream in(output.substr(at + 6));
            int x = 0, y = 0, w = 0, h = 0;
            // The output may have been read in the middle of the line. Fewer than four numbers
            // leaves pressed unset, so a later call with more output tries again.
            if (!(in >> x >> y >> w >> h))
                return;
            display.reset(XOpenDisplay(nullptr));
            // A failed ASSERT returns from the lambda only, not from the test; pressed is still
            // false then, so no release is attempted on a null display.
            ASSERT_TRUE(display);
            Display* d = display.get();
            // XTest events name no window: a button goes to what lies under the pointer and a key
            // to what has the focus. This step must therefore come before the two presses.
            xpointer::pointAndFocus(d, x + w / 2, y + h / 2);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            // XTest wants the server's keycode, which depends on the keyboard mapping, so it is
            // looked up from the keysym. The script sees the same key as code 65.
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), True, CurrentTime);
            // Xlib buffers requests. XSync sends them and waits until the server has handled them;
            // without it the presses could stay in the buffer while the script polls for them.
            XSync(d, False);
            pressed = true;
        } else if (!released && output.find("RELEASE") != std::string::npos) {
            // This branch needs pressed, which is set only after the display was opened, so the
            // pointer is not null here.
            Display* d = display.get();
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), False, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            released = true;
        }
    };
    // sendInput captures the display and both flags by reference, so after this call they tell how
    // far the exchange got.
    const RunResult r = runClient(work.dir(), {work.userDirArg()}, sendInput);
    // True when the run ended between the two steps, for example because a wait in the script
    // timed out before RELEASE was printed.
    if (display && pressed && !released) {
        // Never leave a key or button held on the shared server.
        XTestFakeKeyEvent(display.get(), XKeysymToKeycode(display.get(), XK_a), False, CurrentTime);
        XTestFakeButtonEvent(display.get(), 1, False, CurrentTime);
        XSync(display.get(), False);
    }
    // Absence of a failure line would also hold for a client that died before its first check, so
    // the closing count and a normal exit with code 0 are required as well.
    EXPECT_EQ(r.output.find("CHECK FAIL"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("CHECKS DONE 0"), std::string::npos) << r.output;
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.output;
}

// show and hide are handed to the main thread: isVisible answers what the window system last
// reported, so right after the call it still answers the old value, and within a bounded wait
// the new one. A loaded machine can let the main thread finish a change before the script's
// next statement, so no single reading must show the old value: of each call's three, one must.
TEST(LuaApiWindow, ShowAndHideReachIsVisibleOnceTheWindowSystemDidThem)
{
    REQUIRE_DISPLAY();
    // The waitFor used here takes a condition and a time in milliseconds and returns whether it
    // came true, unlike the one in kWaitFor, which takes a next step. The order list runs each
    // call three times, and oldAnswers counts how often the old value was still seen. The second
    // look after 50 ms catches a late report that turns the answer back.
    runLuaChecks(kLuaAsync + R"(
local calls = {show = {f = g_window.show, want = true}, hide = {f = g_window.hide, want = false}}
local order = {'show', 'hide', 'show', 'hide', 'show', 'hide'}
eq('created hidden', g_window.isVisible(), false)
run(function()
  local oldAnswers = {show = 0, hide = 0}
  for i, name in ipairs(order) do
    local c = calls[name]
    c.f()
    if g_window.isVisible() ~= c.want then oldAnswers[name] = oldAnswers[name] + 1 end
    check(i .. ' ' .. name .. ': isVisible follows', waitFor(function() return g_window.isVisible() == c.want end, 10000))
    sleepFor(50)
    eq(i .. ' ' .. name .. ': and stays', g_window.isVisible(), c.want)
  end
  for name, n in pairs(oldAnswers) do check(name .. ': the old value right after the call', n > 0) end
end)
)");
}

// The renderer string of the software GL the client runs on, as glxinfo reports it.
std::string glRendererString()
{
    // A popen stream has to be closed with pclose, which also waits for the child. popen starts a
    // shell, so it succeeds even where glxinfo is not installed; the stream is then just empty and
    // the function returns an empty string.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen("LIBGL_ALWAYS_SOFTWARE=1 glxinfo -B 2>/dev/null", "r"), pclose);
    if (!pipe)
        return {};
    char line[512];
    const std::string key = "OpenGL renderer string: ";
    while (fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        // rfind with position 0 can match only at the start, so this is a prefix test that does
        // not search the rest of the line.
        if (text.rfind(key, 0) == 0) {
            text = text.substr(key.size());
            // The name is pasted into a quoted Lua string later, where a raw line break would be a
            // syntax error.
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            return text;
        }
    }
    return {};
}

TEST(LuaApiGraphics, ContextStringsAndAtlasStatistics)
{
    REQUIRE_DISPLAY();
    const std::string renderer = glRendererString();
    if (renderer.empty())
        GTEST_SKIP() << "glxinfo is not available";
    // The second check is a Lua pattern anchored at both ends: the counts may be any digits, but
    // the sizes and layout must match entirely. The configuration at the end of the call sets -1
    // for the map atlas, which must read as disabled, and 2048 for the foreground, which must read
    // as 2048x2048.
    runLuaChecks(R"(
eq('renderer', g_graphics.getRenderer(), ')" +
                     renderer + R"(')
check('vendor and version', g_graphics.getVendor() ~= '' and g_graphics.getVersion() ~= '')
local stats = g_atlas.getStats()
local atlas = 'size=2048x2048 cached=%d+ | nearest:layers=%d+ textures=%d+ free=%d+ inactive=%d+ | linear:layers=%d+ textures=%d+ free=%d+ inactive=%d+'
check('map atlas off, foreground atlas of the configured size', stats:match('^map=disabled | fg=' .. atlas .. '$') ~= nil, stats)
finish()
)",
                 {{"config.ini", "[graphics]\nmapAtlasSize=-1\nforegroundAtlasSize=2048\n"}});
}

TEST(LuaApiShaders, RegistryMultiTexturesAndScreenShader)
{
    REQUIRE_DISPLAY();
    fixtures::PngSpec tex;
    tex.width = tex.height = 2;
    tex.samples.assign(2 * 2 * 4, 255);
    WorkDir work;
    work.write("tex.png", fixtures::writePng(tex));
    // onFps is called repeatedly, so started lets the body run once. 'onObject' is requested last,
    // and waiting for it is what makes a nil for 'broken' mean a refusal rather than a delay. Each
    // screenshot step waits for its file before changing the shader again, so the three pictures
    // show three separate states.
    work.write("init.lua", kLuaCheckPrelude + kWaitFor + R"(
g_resources.setupUserWriteDir(g_app.getCompactName())
g_window.show()
-- init.lua and the first events run on the main thread, where posted work runs at once: start
-- at the first frame count, which arrives on the logic thread.
local started = false
function g_app.onFps()
if started then return end
started = true
local red = 'void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }'
local green = 'void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }'
-- Registered by a later pass of the main thread: that it never happens within the call is
-- checked where the main thread's polls can be held (the draw pool tests); here it would race.
g_shaders.createFragmentShaderFromCode('screen', red, false)
g_shaders.createFragmentShaderFromCode('screen', green, false)
g_shaders.createFragmentShaderFromCode('broken', 'void main() { this is not glsl }', false)
g_shaders.createShader('byName', false)
g_shaders.createShader('onObject', false)
waitFor('registered a frame later', function() return g_shaders.getShader('onObject') ~= nil end, function()
  check('the program object', g_shaders.getShader('screen') ~= nil)
  check('code that does not compile registers nothing', g_shaders.getShader('broken') == nil)
  for i = 1, 4 do g_shaders.addMultiTexture('byName', 'tex.png') end
  local program = g_shaders.getShader('onObject')
  for i = 1, 4 do program:addMultiTexture('tex.png') end
  g_shaders.addMultiTexture('nobody', 'tex.png')
  -- A screenshot is taken at the next frame after the work posted before it: the file shows
  -- that frame is done before the next change is posted.
  local function shotThen(name, nextStep)
    g_app.doScreenshot(name)
    waitFor('screenshot ' .. name, function()
      local file = io.open(g_resources.getWriteDir() .. '/' .. name, 'rb')
      if file then file:close() end
      return file ~= nil
    end, nextStep)
  end
  g_shaders.setScreenShader('screen')
  shotThen('shaded.png', function()
    g_shaders.setScreenShader('')
    shotThen('unshaded.png', function()
      g_shaders.setScreenShader('screen')
      g_shaders.clear()
      shotThen('cleared.png', function()
        check('clear forgets every program', g_shaders.getShader('screen') == nil)
        finish()
      end)
    end)
  end)
end)
end
)");
    const RunResult r = runClient(work.dir(), {work.userDirArg()});
    EXPECT_EQ(r.output.find("CHECK FAIL"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("CHECKS DONE 0"), std::string::npos) << r.output;
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.output;
    EXPECT_EQ(countOf(r.output, "Unable to load fragment shader 'broken'"), 1u) << r.output;
    // One refusal per program: the fourth texture by name and the fourth on the object.
    EXPECT_EQ(countOf(r.output, "Cannot add more multi textures to shader, the max is 3"), 2u) << r.output;

    // The first program under a name stays: the screen is red, not green.
    for (const auto& [name, wantRed] :
         {std::pair{"shaded.png", true}, {"unshaded.png", false}, {"cleared.png", false}}) {
        SCOPED_TRACE(name);
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> pixels = decodeRgbaPng(readFile(work.userDir() / name), width, height);
        // The size is checked before indexing, and the width as well, because a decode that yields
        // nothing would satisfy 0 == 0 here.
        ASSERT_EQ(pixels.size(), size_t(width) * height * 4) << r.output;
        ASSERT_GT(width, 0u);
        // Four bytes per pixel, row by row: for 640x480 the centre is (240 * 640 + 320) * 4 =
        // 615680. The cast makes the product size_t rather than 32 bits.
        const uint8_t* centre = &pixels[(size_t(height / 2) * width + width / 2) * 4];
        // The red program writes exactly 1.0, 0.0, 0.0. Had the second registration replaced the
        // first, the centre would be 0, 255, 0 and shaded.png would fail.
        const bool isRed = centre[0] == 255 && centre[1] == 0 && centre[2] == 0;
        EXPECT_EQ(isRed, wantRed) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    }
}

} // namespace

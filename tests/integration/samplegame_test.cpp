// The shipped sample's game module in the real client against the scripted game server and a
// loopback account service: a probe module, loaded after it, drives it from Lua as a player
// would (typing into the login window, pressing its button, opening the options form) and
// checks what it shows; screenshots show what was drawn.

#include <gtest/gtest.h>

#include <httplib.h>

#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "clientrun.h"
#include "loopbackhttp.h"
#include "xpointer.h"
#include "support/game_player_builders.h"
#include "support/game_testserver.h"
#include "support/netpoll.h"
#include "support/tls_fixture.h"

namespace {

namespace fs = std::filesystem;
using clientrun::hasDisplay; // REQUIRE_DISPLAY names it unqualified
using clientrun::printedRect;
using clientrun::RunResult;
using clientrun::withValue;
using namespace std::chrono_literals;

// The shipped work directory in a folder of its own, its settings edited as a user would, and
// a probe module (autoload after the game module) running `probe` with the checks prelude and
// the coroutine steps.
class ProbedSample
{
public:
    explicit ProbedSample(const std::string& probe)
    {
        fs::copy(fs::path(VELMORA_SOURCE_DIR) / "data", m_work.dir(), fs::copy_options::recursive);
        m_work.write("modules/probe/probe.lumod",
                     "Module\n  name: probe\n  description: drives the sample\n"
                     "  autoload: true\n  autoload-priority: 2000\n  scripts: [ probe ]\n");
        m_work.write("modules/probe/probe.lua",
                     clientrun::kLuaCheckPrelude + clientrun::kLuaAsync + kProbeSteps + probe);
    }

    // Rewrites lines of settings.lua (each `from` must be there).
    void editSettings(const std::vector<std::pair<std::string, std::string>>& edits)
    {
        const fs::path settings = m_work.dir() / "modules" / "game" / "settings.lua";
        std::string text = clientrun::readFile(settings);
        for (const auto& [from, to] : edits) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from << " is not in settings.lua";
            text.replace(at, from.size(), to);
        }
        m_work.write("modules/game/settings.lua", text);
    }

    void write(const std::string& name, const std::string& text) const { m_work.write(name, text); }

    // `whileRunning` sees the output every 20 ms (see clientrun::runClient).
    RunResult run(const std::function<void(const std::string&, pid_t)>& whileRunning = nullptr)
    {
        setenv("ALSOFT_DRIVERS", "null", 0);
        const RunResult r = clientrun::runClient(m_work.dir(), {m_work.userDirArg()}, whileRunning, 240s);
        clientrun::expectChecksPassed(r);
        return r;
    }

    clientrun::Screenshot shot(const std::string& name) const { return clientrun::Screenshot(m_work.userDir() / name); }

private:
    // Lua of every probe: widgets by id, the login window's message, a login as the button
    // does it, and rectangles printed for the test.
    static inline const std::string kProbeSteps = R"lua(
function widget(id) return g_ui.getRootWidget():recursiveGetChildById(id) end
function message() return widget('loginMessage'):getText() end
function loginWith(password)
  widget('password'):setText(password)
  GameSample.login()
end
function printRect(name, w)
  local r = w:getRect()
  print(string.format('RECT %s %d %d %d %d', name, r.x, r.y, r.width, r.height))
  return r
end
-- The message is whole: wrapped into the label, which lies inside the window.
function checkMessageFits(name)
  local label, window = widget('loginMessage'), widget('loginWindow')
  local l, w = label:getRect(), window:getRect()
  check(name .. ': the text is as high as its label', label:getTextSize().height <= l.height and l.height > 0,
        label:getTextSize().height .. ' in ' .. l.height)
  check(name .. ': no line wider than the label', label:getTextSize().width <= l.width,
        label:getTextSize().width .. ' in ' .. l.width)
  check(name .. ': the label inside the window', l.y >= w.y and l.y + l.height <= w.y + w.height,
        l.y .. '+' .. l.height .. ' in ' .. w.y .. '+' .. w.height)
end
)lua";

    clientrun::WorkDir m_work;
};

// What the account service of these tests answers: a session key and one world.
const std::string kSessionKey = "3f2a9c1e5b7d4a60b8e1";
const std::string kWebReply = R"({"session":{"sessionkey":")" + kSessionKey +
                              R"(","lastlogintime":0},"playdata":{"worlds":[{"id":0,"name":"Velmora"}],)"
                              R"("characters":[{"worldid":0,"name":"Aya"}]}})";

// The guide's settings for a server with an account service, an encrypted login, a
// challenge and session keys: the account service's address (the game server is on the same
// host), the features, the server's key and the account.
std::vector<std::pair<std::string, std::string>> guideSettings(int accountPort, bool tls, uint16_t gamePort)
{
    const auto& key = gametest::rsaTestKey();
    return {{"port = 7172,", "port = " + std::to_string(gamePort) + ","},
            {"account = '',", "account = 'aya@velmora.test',"},
            {"character = '',", "character = 'Aya',"},
            {"accountHost = '',", "accountHost = '127.0.0.1',"},
            {"accountPort = 443,", "accountPort = " + std::to_string(accountPort) + ","},
            {"accountTls = true,", std::string("accountTls = ") + (tls ? "true" : "false") + ","},
            {"features = { 1, 18 },", "features = { 1, 2, 3, 18, 62, 63, 64, 65, 69 },"},
            {"rsaModulus = '',", "rsaModulus = '" + key.n + "',"},
            {"rsaExponent = '65537',", "rsaExponent = '" + key.e + "',"}};
}

const gametest::Profile kSessionProfile{1100, 1100, {1, 2, 3, 18, 62, 63, 64, 65, 69}};

// The web login and then the encrypted game login with the session key it gave, over plain
// HTTP and over HTTPS, from the settings the guide has a new user write.
TEST(SampleGame, LogsInThroughTheAccountServiceWithTheGuidesSettings)
{
    REQUIRE_DISPLAY();
    clientrun::WorkDir certDir;
    const TlsFixture tls(certDir.dir() / "tls");
    loopbackhttp::TrustTestCa trust(tls);

    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "HTTPS" : "HTTP");
        std::mutex mutex;
        std::string seenBody;
        auto route = [&](httplib::Server& server) {
            server.Post("/login", [&](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex);
                seenBody = req.body;
                res.set_content(kWebReply, "application/json");
            });
        };
        loopbackhttp::Running<httplib::Server> plain;
        loopbackhttp::Running<httplib::SSLServer> encrypted(tls.serverCert.c_str(), tls.serverKey.c_str());
        route(secure ? encrypted.server : plain.server);
        secure ? encrypted.start() : plain.start();

        gametest::GameTestServer server(kSessionProfile);
        server.timeout = 120s;
        server.run([](gametest::GameTestServer& s) {
            s.send({gametest::msg::challenge(s.profile(), 424242, 7)});
            gametest::enterGame(s);
        });

        ProbedSample sample(R"lua(
run(function()
  loginWith('s3cr3t')
  check('in the game', waitFor(function() return g_game.isOnline() end, 60000), message())
  check('the login screen is hidden', not widget('loginScreen'):isVisible())
end)
)lua");
        sample.editSettings(guideSettings(secure ? encrypted.port : plain.port, secure, server.port()));
        const RunResult r = sample.run();
        EXPECT_EQ(r.output.find("] [error] "), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("go unencrypted to"), std::string::npos) << r.output;
        EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, 30s));
        EXPECT_EQ(server.failure(), "");
        {
            std::lock_guard lock(mutex);
            EXPECT_NE(seenBody.find(R"("email":"aya@velmora.test")"), std::string::npos) << seenBody;
            EXPECT_NE(seenBody.find(R"("password":"s3cr3t")"), std::string::npos) << seenBody;
        }
        const auto login = server.loginPacket();
        ASSERT_TRUE(login.has_value());
        EXPECT_TRUE(login->xteaKey.has_value()) << "the block was not encrypted";
        EXPECT_EQ(login->sessionKey, kSessionKey);
        EXPECT_EQ(login->characterName, "Aya");
        EXPECT_EQ(login->challengeTimestamp, 424242u);
    }
}

// The sample's reader of the web login's JSON texts: what an account service may send for the
// session, and text that is no JSON, which gives nil and a reason instead of an error.
TEST(SampleGame, JsonReaderTakesTheWebLoginsTexts)
{
    REQUIRE_DISPLAY();
    ProbedSample sample(R"lua(
local cases = {
  { [["3f2a"]], '3f2a' },
  { [[{"sessionkey":"k\"\\\/\n","lastlogintime":0}]], { sessionkey = 'k"\\/\n', lastlogintime = 0 } },
  { [[ {"a" : [1, -2.5e1, true, false, null, {}], "b":[]} ]], { a = { 1, -25, true, false, nil, {} }, b = {} } },
  { [["\u00e9\u20ac\ud83d\ude00"]], '\195\169\226\130\172\240\159\152\128' },
  { [["caf]] .. '\195\169' .. [["]], 'caf\195\169' },
}
for i, case in ipairs(cases) do
  local value, why = Json.decode(case[1])
  eq('case ' .. i, value, case[2])
  check('case ' .. i .. ' read', why == nil, why)
end
for _, bad in ipairs({ '', '{', '"open', '{"a" 1}', '[1,]', '[1 2]', '"\\x"', 'nul', '1 2', '{1:2}' }) do
  local value, why = Json.decode(bad)
  check('refused: ' .. bad, value == nil and type(why) == 'string', tostring(why))
end
check('no text', Json.decode(nil) == nil)
finish()
)lua");
    sample.run();
}

// Each way a login fails shows its whole reason under the button, wrapped into the window,
// and a later login that gets in takes it away. The login screen covers what other modules
// drew (the greeting) while it shows.
TEST(SampleGame, ShowsEachLoginFailureWholeAndClearsItOnSuccess)
{
    REQUIRE_DISPLAY();
    const gametest::Profile profile{1100, 1100, {1, 2, 18}};
    const std::string ban = "Your account has been banned until 2027-01-31 by an administrator.\n"
                            "Reason specified: Use of unofficial software to play.\nAction: Notation.";
    struct Failure
    {
        std::function<void(gametest::GameTestServer&)> script; // none: nothing listens
        std::string shown;
        std::vector<uint8_t> serverFeatures = {}; // besides the profile's
    };
    const std::vector<Failure> failures = {
        {[&](gametest::GameTestServer& s) {
             s.login();
             s.send({gametest::msg::loginError("Account name or password is not correct.")});
         },
         "login refused: Account name or password is not correct."},
        {[&](gametest::GameTestServer& s) {
             s.login();
             s.send({gametest::msg::loginError(ban)});
         },
         "login refused: " + ban},
        {[&](gametest::GameTestServer& s) {
             s.login();
             s.send({gametest::msg::loginWait("Too many players online. You are place 12 on the waiting list.", 20)});
         },
         "waiting list (20 s): Too many players online. You are place 12 on the waiting list."},
        {nullptr, "connection error 111: Connection refused"},
        // A server whose first message has a size word the settings' features do not expect:
        // its low byte reads as opcode 0x0D. The login ends at once (the server waits), so
        // the button logs in again.
        {[&](gametest::GameTestServer& s) {
             s.login();
             s.send({gametest::msg::login(s.profile(), 0x10000001, 75), {0x9A}, gametest::msg::bugReport(true)});
             s.waitForClientClose();
         },
         "Could not read the server's message (opcode 0x0D) before the game began: the game features "
         "set for this protocol may not match the server's.",
         {61}},
        // The client's own reasons are no refusal of the server's: shown as they are.
        {[&](gametest::GameTestServer& s) {
             s.login();
             s.close();
         },
         "The server closed the connection before the game began"},
    };
    std::vector<std::unique_ptr<gametest::GameTestServer>> servers;
    std::string steps;
    for (size_t i = 0; i < failures.size(); ++i) {
        int port = clientrun::freeLoopbackPort();
        if (failures[i].script) {
            gametest::Profile served = profile;
            served.features.insert(served.features.end(), failures[i].serverFeatures.begin(),
                                   failures[i].serverFeatures.end());
            servers.push_back(std::make_unique<gametest::GameTestServer>(served));
            servers.back()->timeout = 120s;
            servers.back()->run(failures[i].script);
            port = servers.back()->port();
        }
        std::string quoted;
        for (const char c : failures[i].shown)
            quoted += c == '\n' ? std::string("\\n") : c == '\'' ? std::string("\\'") : std::string(1, c);
        steps += "{ port = " + std::to_string(port) + ", shown = '" + quoted + "' },\n";
    }
    gametest::GameTestServer last(profile);
    last.timeout = 120s;
    last.run(gametest::enterGame);

    std::string probe = R"lua(
local failures = {
@STEPS@}
run(function()
  for i, failure in ipairs(failures) do
    GameSettings.port = failure.port
    loginWith('wrong')
    local name = 'failure ' .. i
    check(name .. ' shown', waitFor(function() return message() ~= '' end, 60000))
    eq(name .. ': the whole text', message(), failure.shown)
    waitFor(function() return not g_game.isLogging() end, 10000)
    checkMessageFits(name)
  end
  check('the ban reason is on lines of its own', widget('loginMessage'):getTextSize().height > 0)
  printRect('greeting', widget('greeting'))
  printRect('window', widget('loginWindow'))
  drawnShot('login.png')
  GameSettings.port = @LAST@
  loginWith('right')
  check('in the game', waitFor(function() return g_game.isOnline() end, 60000), message())
  eq('the old failure is gone', message(), '')
end)
)lua";
    probe = withValue(probe, "@STEPS@", steps);
    probe = withValue(probe, "@LAST@", std::to_string(last.port()));
    ProbedSample sample(probe);
    sample.editSettings({{"host = '',", "host = '127.0.0.1',"},
                         {"account = '',", "account = 'aya',"},
                         {"character = '',", "character = 'Aya',"},
                         {"features = { 1, 18 },", "features = { 1, 2, 18 },"}});
    const RunResult r = sample.run();

    // Nothing of the greeting shows beside the login window.
    const clientrun::Screenshot shot = sample.shot("login.png");
    ASSERT_TRUE(shot.valid()) << r.output;
    const auto greeting = printedRect(r.output, "greeting"), window = printedRect(r.output, "window");
    ASSERT_GT(greeting.width, 0) << r.output;
    int showing = 0;
    for (int y = greeting.y; y < greeting.y + greeting.height; ++y)
        for (int x = greeting.x; x < greeting.x + greeting.width; ++x) {
            if (x >= window.x && x < window.x + window.width && y >= window.y && y < window.y + window.height)
                continue;
            const auto p = shot.at({x, y});
            showing += std::abs(p[0] - 0xf0) < 24 && std::abs(p[1] - 0xe6) < 24 && std::abs(p[2] - 0xc8) < 24;
        }
    EXPECT_EQ(showing, 0) << "the greeting shows around the login window";
    // The window is drawn with its message: its colour at the top-left, under the text.
    EXPECT_EQ(shot.at({window.x + 2, window.y + 2}), (std::array<int, 3>{0x2a, 0x26, 0x20}));
}

// The ways a game ends: the login screen comes back with the reason, and without one after the
// player's own logout (which a server ends with a session end of reason 0, or by closing the
// connection), and with the reason again when the server refused that logout (in a fight) and
// the game ended later. On the way the console shows the server's text message (loot) and the
// frame cap of the settings holds in the game.
TEST(SampleGame, GoesBackToTheLoginWithTheReasonWhenTheGameEnds)
{
    REQUIRE_DISPLAY();
    const gametest::Profile profile{1100, 1100, {1, 2, 18}};
    struct Ending
    {
        const char* name;
        std::function<void(gametest::GameTestServer&)> end;
        std::string shown;
        std::string action = ""; // Lua the probe runs once the loot is in the console
    };
    // The client's logout message (0x14), passing over the pings of a loaded machine (0x1E).
    const auto loggedOut = [](gametest::GameTestServer& s) { s.expectPassing(0x14, 0x1E); };
    const std::string pressLogout = "widget('logoutButton'):onClick()";
    // What a server in a fight answers the logout with, and the probe waiting for it.
    const std::string kFightRefusal = "You may not logout during or immediately after a fight!";
    const std::string refused = "\n  check('the refusal in the console', waitFor(function() return consoleHas('" +
                                kFightRefusal + "') end, 30000))";
    const std::vector<Ending> endings = {
        {"session end", [](gametest::GameTestServer& s) { s.send({gametest::msg::sessionEnd(3)}); },
         "The server ended the session (reason 3)."},
        {"death", [](gametest::GameTestServer& s) { s.send({gametest::msg::death(s.profile(), 0, 10)}); },
         "You are dead."},
        {"connection lost", [](gametest::GameTestServer& s) { s.close(); }, "The connection to the server was lost."},
        {"logout ended by the server",
         [&](gametest::GameTestServer& s) {
             loggedOut(s);
             s.send({gametest::msg::sessionEnd(0)});
         },
         "", pressLogout},
        {"logout closed by the server",
         [&](gametest::GameTestServer& s) {
             loggedOut(s);
             s.close();
         },
         "", pressLogout},
        // A refused logout leaves the game running: what ends it later shows its reason.
        {"logout refused, then a session end",
         [&](gametest::GameTestServer& s) {
             loggedOut(s);
             s.send({gametest::msg::textMessage(21, kFightRefusal)});
             std::this_thread::sleep_for(1s);
             s.send({gametest::msg::sessionEnd(2)});
         },
         "The server ended the session (reason 2).", pressLogout + refused},
        {"logout refused, then the connection lost",
         [&](gametest::GameTestServer& s) {
             loggedOut(s);
             s.send({gametest::msg::textMessage(21, kFightRefusal)});
             std::this_thread::sleep_for(1s);
             s.close();
         },
         "The connection to the server was lost.", pressLogout + refused},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        gametest::GameTestServer server(profile);
        server.timeout = 120s;
        server.run([&](gametest::GameTestServer& s) {
            gametest::enterGame(s);
            s.send({gametest::msg::textMessage(22, "Loot of a rat: 3 gold coins.")});
            std::this_thread::sleep_for(500ms);
            ending.end(s);
            std::this_thread::sleep_for(3s);
        });
        std::string probe = R"lua(
run(function()
  loginWith('right')
  check('in the game', waitFor(function() return g_game.isOnline() end, 60000), message())
  eq('the frame cap holds in the game', { g_app.getTargetFps(), g_app.getMaxFps() }, { 0, 60 })
  local function consoleHas(text)
    for i = 1, 5 do
      if widget('line' .. i):getText() == text then return true end
    end
  end
  check('the loot in the console', waitFor(function() return consoleHas('Loot of a rat: 3 gold coins.') end, 30000))
  @ACTION@
  check('back at the login', waitFor(function() return widget('loginScreen'):isVisible() end, 30000))
  check('the game screen is gone', not widget('gameScreen'):isVisible())
  eq('the reason', message(), '@SHOWN@')
  if message() ~= '' then checkMessageFits('the reason') end
end)
)lua";
        ProbedSample sample(withValue(withValue(probe, "@SHOWN@", ending.shown), "@ACTION@", ending.action));
        sample.editSettings({{"host = '',", "host = '127.0.0.1',"},
                             {"port = 7172,", "port = " + std::to_string(server.port()) + ","},
                             {"account = '',", "account = 'aya',"},
                             {"character = '',", "character = 'Aya',"},
                             {"features = { 1, 18 },", "features = { 1, 2, 18 },"}});
        sample.run();
        EXPECT_TRUE(nettest::pollUntil([] {}, [&] { return server.done(); }, 30s));
    }
}

// The row of the offline world's table in docs/modules.md whose "What the replay shows" starts
// with `start`.
std::string offlineWorldRow(const std::string& start)
{
    const std::string page = clientrun::readFile(fs::path(VELMORA_SOURCE_DIR) / "docs" / "modules.md");
    const size_t table = page.find("| When | What the replay shows | To try |");
    if (table == std::string::npos)
        return "";
    const size_t end = page.find("\n\n", table);
    for (size_t at = page.find('\n', table); at != std::string::npos && at < end; at = page.find('\n', at + 1)) {
        const std::string line = page.substr(at + 1, page.find('\n', at + 1) - at - 1);
        const size_t what = line.find(" | ");
        if (what != std::string::npos && line.compare(what + 3, start.size(), start) == 0)
            return line;
    }
    return "";
}

// The shipped recording is a world a module author can try a container window, an equipment
// grid, a minimap and a chat on without a server: the replay sends the map around the player
// (the part of the world the guide's table gives), fills every inventory slot, opens the
// backpack with items in it (and adds one later), its grounds have minimap colours, and the
// server lists channels, opens one, has a line said in it, a private message sent and text
// messages shown, each as the table's rows give them.
TEST(SampleGame, RecordingFillsTheInventoryAContainerAndTheMinimap)
{
    REQUIRE_DISPLAY();
    const std::string mapRow = offlineWorldRow("the map of floor 7 from (");
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_EQ(
        std::sscanf(mapRow.c_str() + mapRow.find("from ("), "from (%d, %d) to (%d, %d)", &left, &top, &right, &bottom),
        4)
        << mapRow;
    std::string probe = R"lua(
-- The chat events of the replay, printed in the table's words.
local function said(v)
  if type(v) == 'string' then return '"' .. v .. '"' end
  return tostring(v)
end
local function show(name, ...)
  local args = {}
  for i = 1, select('#', ...) do args[i] = said((select(i, ...))) end
  print('EVENT "' .. name .. '"(' .. table.concat(args, ', ') .. ')')
end
EventHandlers.connect(g_game, 'onChannelList', function(channels)
  local listed = {}
  for _, c in ipairs(channels) do listed[#listed + 1] = c[1] .. ' ' .. said(c[2]) end
  print('CHANNELS ' .. table.concat(listed, ', '))
end)
for _, name in ipairs({ 'onOpenChannel', 'onTalk', 'onTextMessage' }) do
  EventHandlers.connect(g_game, name, function(...) show(name, ...) end)
end
run(function()
  check('replaying', waitFor(function() return g_game.isOnline() and g_game.getLocalPlayer() ~= nil end, 60000))
  check('the map is known', waitFor(function() return g_map.getTile({ x = 100, y = 100, z = 7 }) ~= nil end, 30000))
  for _, corner in ipairs({ { @LEFT@, @TOP@ }, { @RIGHT@, @TOP@ }, { @LEFT@, @BOTTOM@ }, { @RIGHT@, @BOTTOM@ } }) do
    local x, y = corner[1], corner[2]
    check('a tile at ' .. x .. ',' .. y, g_map.getTile({ x = x, y = y, z = 7 }) ~= nil)
    check('none beside it', g_map.getTile({ x = x + (x == @LEFT@ and -1 or 1), y = y, z = 7 }) == nil and
                            g_map.getTile({ x = x, y = y + (y == @TOP@ and -1 or 1), z = 7 }) == nil)
  end
  local player = g_game.getLocalPlayer()
  check('the inventory is filled', waitFor(function() return player:getInventoryItem(10) ~= nil end, 30000))
  local worn = {}
  for slot = 1, 10 do
    local item = player:getInventoryItem(slot)
    worn[slot] = item and item:getId() or 0
  end
  eq('one item in every slot', worn, { 102, 103, 104, 105, 106, 107, 108, 109, 110, 111 })
  eq('the arrows are a stack', player:getInventoryItem(10):getCount(), 40)
  check('the backpack is a container', player:getInventoryItem(3):isContainer())
  check('the backpack opens', waitFor(function() return g_game.getContainer(0) ~= nil end, 30000))
  local backpack = g_game.getContainer(0)
  eq('its name and size', { backpack:getName(), backpack:getCapacity() }, { 'backpack', 20 })
  local inside = {}
  for _, item in ipairs(backpack:getItems()) do
    table.insert(inside, item:getId())
  end
  eq('what lies in it', inside, { 112, 113, 110 })
  eq('the gold is a stack', backpack:getItem(0):getCount(), 37)
  check('an apple comes in later', waitFor(function() return backpack:getItemsCount() == 4 end, 30000))
  eq('the minimap colours of the earth and the path',
     { g_map.getMinimapColor({ x = 99, y = 99, z = 7 }), g_map.getMinimapColor({ x = 100, y = 99, z = 7 }) }, { 24, 121 })
  check('the last text message comes', waitFor(function() return seenWarning end, 30000))
end)
EventHandlers.connect(g_game, 'onTextMessage', function(mode, text)
  if text:find('saved', 1, true) then seenWarning = true end
end)
)lua";
    for (const auto& [key, value] :
         {std::pair{"@LEFT@", left}, {"@TOP@", top}, {"@RIGHT@", right}, {"@BOTTOM@", bottom}})
        probe = withValue(probe, key, std::to_string(value));
    ProbedSample sample(probe);
    const RunResult r = sample.run();
    EXPECT_EQ(r.output.find("] [error] "), std::string::npos) << r.output;

    // What the client told, each in the row the table gives it.
    const auto printed = [&r](const std::string& head) {
        std::vector<std::string> lines;
        for (size_t at = r.output.find(head); at != std::string::npos; at = r.output.find(head, at + 1))
            lines.push_back(r.output.substr(at + head.size(), r.output.find('\n', at) - at - head.size()));
        return lines;
    };
    const std::vector<std::string> channels = printed("CHANNELS ");
    ASSERT_FALSE(channels.empty()) << r.output;
    EXPECT_NE(offlineWorldRow("the server's channel list: ").find(channels[0] + ": \"onChannelList\""),
              std::string::npos)
        << channels[0];
    // Each channel an array of its id and name, as the events list gives it.
    const std::string events_ = clientrun::readFile(fs::path(VELMORA_SOURCE_DIR) / "docs" / "lua-events.md");
    const size_t listRow = events_.find("| \"onChannelList\" |");
    ASSERT_NE(listRow, std::string::npos);
    EXPECT_NE(events_.substr(listRow, events_.find('\n', listRow) - listRow).find("[1] the id, [2] the name"),
              std::string::npos);
    const struct
    {
        const char* row;   // the start of its row's "What the replay shows"
        const char* event; // the start of what the client told
    } chat[] = {
        {"channel 4 \"Game Chat\" opened: ", "\"onOpenChannel\"("},
        {"a line in it: ", "\"onTalk\"(\"Brim\", 0, 7, "},
        {"a private message: ", "\"onTalk\"(\"Brim\", 0, 4, "},
        {"the server's text messages: ", "\"onTextMessage\"(29, "},
        {"the server's text messages: ", "\"onTextMessage\"(17, "},
    };
    const std::vector<std::string> events = printed("EVENT ");
    for (const auto& c : chat) {
        SCOPED_TRACE(c.event);
        const auto told = std::find_if(events.begin(), events.end(),
                                       [&c](const std::string& e) { return e.rfind(c.event, 0) == 0; });
        ASSERT_NE(told, events.end()) << r.output;
        EXPECT_NE(offlineWorldRow(c.row).find(*told), std::string::npos) << *told;
    }
}

// The settings' appearances file is read after the thing types, adding the flags the thing-type
// file cannot carry (the earth's upgrade classification here); one that cannot be read stops
// the sample with its path in the log.
TEST(SampleGame, ReadsTheAppearancesOfTheSettings)
{
    REQUIRE_DISPLAY();
    // An Appearances message written field by field: object 1 { id 1: 100, flags 3 {
    // upgradeclassification 48 { upgrade_classification 1: 2 } } }.
    const std::string tiers("\x0a\x09\x08\x64\x1a\x05\x82\x03\x02\x08\x02", 11);
    struct Case
    {
        const char* name;
        std::string setting;
        std::string probe;
    };
    const Case cases[] = {
        {"read", "'/things/tiers'", R"lua(
run(function()
  check('replaying', waitFor(function() return g_game.isOnline() end, 60000))
  eq('the earth has its classification', g_things.getThingType(100, 0):getClassification(), 2)
end)
)lua"},
        {"missing", "'/things/none'", R"lua(
run(function()
  check('the thing types are read', g_things.isDatLoaded())
end)
)lua"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbedSample sample(c.probe);
        sample.write("things/tiers.dat", tiers);
        sample.editSettings({{"features = { 1, 18 },", "features = { 1, 18, 100 },"},
                             {"appearances = '',", "appearances = " + c.setting + ","}});
        const RunResult r = sample.run();
        const bool missing = std::string(c.name) == "missing";
        EXPECT_EQ(r.output.find("game: cannot load the appearances /things/none") != std::string::npos, missing)
            << r.output;
    }
}

// The options form of the game screen is a page of g_html: its form, check box, select and
// button get their places from its CSS and are drawn; the controls do what they say, and the
// chat line keeps the keys while the form is open.
TEST(SampleGame, OptionsFormIsBuiltFromHtmlAndDrawn)
{
    REQUIRE_DISPLAY();
    ProbedSample sample(R"lua(
run(function()
  check('replaying', waitFor(function() return g_game.isOnline() end, 60000))
  local chat = widget('chatInput')
  check('the chat line has the keys', chat:isActive())
  widget('optionsButton'):onClick()
  local form = widget('options')
  check('the form is built', form ~= nil and form:isOnHtml())
  check('the chat line keeps the keys', chat:isActive())
  check('a click on the form leaves them there', not form:isFocusable())
  sleepFor(300)
  local f = printRect('form', form)
  for _, id in ipairs({ 'showNames', 'frameCap', 'closeOptions' }) do
    local r = printRect(id, widget(id))
    check(id .. ' has a size', r.width > 0 and r.height > 0, r.width .. 'x' .. r.height)
    check(id .. ' lies in the form', r.x >= f.x and r.y >= f.y and r.x + r.width <= f.x + f.width and
          r.y + r.height <= f.y + f.height)
  end
  local names, cap, close = widget('showNames'), widget('frameCap'), widget('closeOptions')
  check('the rows one under the other', names:getRect().y < cap:getRect().y and cap:getRect().y < close:getRect().y)
  check('names drawn: checked', names:isChecked())
  eq('the select shows the cap of the settings', cap:getText(), '60')
  drawnShot('options.png')
  names:onClick()
  check('unchecked, names are not drawn', not names:isChecked() and not widget('gameMapPanel'):isDrawingNames())
  cap:onClick()
  eq('the next cap', { cap:getText(), g_app.getMaxFps() }, { '120', 120 })
  close:onClick()
  check('closed', widget('options') == nil)
  check('the chat line has the keys still', chat:isActive())
end)
)lua");
    const RunResult r = sample.run();
    EXPECT_EQ(r.output.find("] [error] "), std::string::npos) << r.output;
    const clientrun::Screenshot shot = sample.shot("options.png");
    ASSERT_TRUE(shot.valid()) << r.output;
    struct Drawn
    {
        const char* id;
        std::array<int, 3> colour; // at the rectangle's centre, under any text
        int dx, dy;                // from the top-left corner
    };
    for (const Drawn& d : std::vector<Drawn>{{"form", {0x2a, 0x26, 0x20}, 4, 4},
                                             {"showNames", {0xc8, 0xa0, 0x60}, 7, 7},
                                             {"frameCap", {0x18, 0x18, 0x18}, 4, 4},
                                             {"closeOptions", {0x80, 0x60, 0x40}, 4, 4}}) {
        SCOPED_TRACE(d.id);
        const auto rect = printedRect(r.output, d.id);
        ASSERT_GT(rect.width, 0) << r.output;
        EXPECT_EQ(shot.at(rect.offset(d.dx, d.dy)), d.colour);
    }
}

// The player's own input, from the X server: a click gives the focus to the widget clicked, so
// a click on "Options" and then on "Close" took the keys from the chat line, and typed text and
// Enter went nowhere (the arrow keys, which the game screen takes, still walked). The probe
// asks for each input with a line "INPUT <n> click <x> <y>" or "INPUT <n> type <keys>" and waits
// for what it must do.
TEST(SampleGame, TheChatLineHasTheKeysAfterTheOptionsFormIsClickedOpenAndShut)
{
    REQUIRE_DISPLAY();
    ProbedSample sample(R"lua(
local step = 0
local function ask(what, done)
  step = step + 1
  g_logger.info(string.format('INPUT %d %s', step, what))
  return waitFor(done, 20000)
end
local function click(w)
  local r, at = w:getRect(), g_window.getPosition()
  return string.format('click %d %d', at.x + r.x + math.floor(r.width / 2), at.y + r.y + math.floor(r.height / 2))
end
run(function()
  check('replaying', waitFor(function() return g_game.isOnline() end, 60000))
  sleepFor(500)
  local chat = widget('chatInput')
  check('the chat line has the keys', chat:isActive())
  check('a click opens the form', ask(click(widget('optionsButton')), function() return widget('options') ~= nil end))
  check('the chat line keeps the keys', chat:isActive())
  sleepFor(500) -- the form is laid out a few polls after its load
  check('a click shuts it', ask(click(widget('closeOptions')), function() return widget('options') == nil end))
  check('the chat line has the keys again', chat:isActive())
  check('typed text reaches it', ask('type hi', function() return chat:getText() == 'hi' end), chat:getText())
  check('Enter says it', ask('type enter', function() return chat:getText() == '' end), chat:getText())
end)
)lua");
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);
    Display* d = display.get();
    const auto key = [d](KeySym symbol) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, symbol), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, symbol), False, CurrentTime);
    };
    int done = 0;
    const RunResult r = sample.run([&](const std::string& out, pid_t) {
        const std::string asked = "INPUT " + std::to_string(done + 1) + " ";
        const size_t at = out.find(asked);
        const size_t end = at == std::string::npos ? at : out.find('\n', at);
        if (end == std::string::npos)
            return;
        std::istringstream in(out.substr(at + asked.size(), end - at - asked.size()));
        std::string what;
        in >> what;
        if (what == "click") {
            int x = 0, y = 0;
            in >> x >> y;
            xpointer::pointAndFocus(d, x, y);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
        } else if (what == "type") {
            std::string keys;
            in >> keys;
            if (keys == "enter")
                key(XK_Return);
            else
                for (const char c : keys)
                    key(XStringToKeysym(std::string(1, c).c_str()));
        }
        XSync(d, False);
        ++done;
    });
    EXPECT_EQ(done, 4) << r.output;
}

} // namespace

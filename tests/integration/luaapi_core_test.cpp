// The global functions and the application-core tables (g_app, g_platform, g_clock, g_stats,
// g_crypt, g_configs with Config, g_logger) as scripts see them, run by the real client.

#include <gtest/gtest.h>

#include <string>

#include "clientrun.h"

namespace {

TEST(LuaApiCore, GlobalFunctions)
{
    REQUIRE_DISPLAY();
    // A subnet list leaves out .0 and .255, so /24 gives 254 entries and /16 gives 256 * 254 =
    // 65024, yet from /32 up the given address stays even when it ends in .255. In regexMatch each
    // search starts afresh behind the last match: '^a' therefore matches twice in 'aab', and 'x*'
    // matches empty four times in 'abc', before each letter and at the end. Each entry holds the
    // whole match first, then its groups, with '' for a group that took no part.
    const std::string output = clientrun::runLuaChecks(R"(
local empty = {x = 0, y = 0, width = 0, height = 0}
eq('torect', torect('10 20 30 40'), {x = 10, y = 20, width = 30, height = 40})
eq('torect too short', torect('10 20 30'), empty)
eq('torect trailing blank', torect('10 20 30 40 '), empty)
eq('torect empty', torect(''), empty)
eq('torect surplus argument dropped', torect('1 2 3 4', 'extra'), {x = 1, y = 2, width = 3, height = 4})
eq('tosize default', tosize('abc'), {width = -1, height = -1})
eq('topoint', topoint('7 8'), {x = 7, y = 8})
eq('topoint default', topoint('7'), {x = 0, y = 0})
eq('tocolor', tocolor('#ff000080'), {r = 255, g = 0, b = 0, a = 128})
eq('tocolor default', tocolor('no such colour'), {r = 255, g = 255, b = 255, a = 255})
eq('recttostring', recttostring({x = 1, y = 2, width = 3, height = 4}), '1 2 3 4')
eq('recttostring round trip', recttostring(torect('10 20 30 40')), '10 20 30 40')
eq('colortostring', colortostring({r = 255, g = 0, b = 0, a = 255}), '#ff0000ff')
eq('pointtostring', pointtostring({x = -1, y = 5}), '-1 5')
eq('sizetostring', sizetostring({width = 3, height = 4}), '3 4')

eq('iptostring', iptostring(16777343), '127.0.0.1')
eq('stringtoip', stringtoip('127.0.0.1'), 16777343)
eq('ip round trip', iptostring(stringtoip('10.1.2.3')), '10.1.2.3')
raises('stringtoip of a non-address', stringtoip, 'not an ip')

local subnet = listSubnetAddresses(stringtoip('192.168.1.77'), 24)
check('/24 lists 254 addresses', #subnet == 254, #subnet)
eq('/24 first and last', {iptostring(subnet[1]), iptostring(subnet[254])}, {'192.168.1.1', '192.168.1.254'})
local increasing = true
for i = 2, #subnet do
  if subnet[i] ~= stringtoip('192.168.1.' .. i) then increasing = false end
end
check('/24 in increasing order', increasing)
eq('/32 keeps the address', listSubnetAddresses(stringtoip('10.0.0.255'), 32), {stringtoip('10.0.0.255')})
eq('/40 keeps the address', listSubnetAddresses(stringtoip('10.0.0.7'), 40), {stringtoip('10.0.0.7')})
eq('/31 leaves out .255', listSubnetAddresses(stringtoip('10.0.0.254'), 31), {stringtoip('10.0.0.254')})
check('/16 lists 256 * 254 addresses', #listSubnetAddresses(stringtoip('10.9.0.0'), 16) == 65024)
local wide = raises('/15 refused', listSubnetAddresses, stringtoip('10.0.0.0'), 15)
check('/15 error names the limit', wide:find('prefix 16 or more', 1, true), wide)
raises('/0 refused', listSubnetAddresses, 0, 0)

eq('ucwords empty', ucwords(''), '')
eq('ucwords blanks and tab', ucwords('  a' .. string.char(9) .. 'b'), '  A' .. string.char(9) .. 'B')
eq('ucwords keeps the rest', ucwords('hello  big world mIXED'), 'Hello  Big World MIXED')

eq('regexMatch groups', regexMatch('a1b2c3', '([a-z])([0-9])'), {{'a1', 'a', '1'}, {'b2', 'b', '2'}, {'c3', 'c', '3'}})
eq('regexMatch group not taken', regexMatch('ab', '(x)?b'), {{'b', ''}})
eq('regexMatch empty text', regexMatch('', 'a'), {})
eq('regexMatch empty pattern', regexMatch('a', ''), {})
eq('regexMatch invalid pattern', regexMatch('abc', '('), {})
eq('regexMatch anchor at each new start', regexMatch('aab', '^a'), {{'a'}, {'a'}})
eq('regexMatch empty matches advance', regexMatch('abc', 'x*'), {{''}, {''}, {''}, {''}})
eq('regexMatch empty match after a match', regexMatch('aab', 'a*'), {{'aa'}, {''}, {''}})
check('regexMatch one entry per match', #regexMatch(string.rep('a', 4096), 'a') == 4096)
-- a whole-text match: the search must not grow the stack per character
local long = regexMatch(string.rep('ab', 2048), '(a|b)*')
check('regexMatch 4 KiB text', #long == 2 and #long[1][1] == 4096 and long[1][2] == 'b' and long[2][1] == '', #long)
-- linear-time matching: long texts and long patterns are searched, nested repetition stays cheap
local mib = string.rep('ab', 524288)
local whole = regexMatch(mib, '(a|b)*')
check('regexMatch 1 MiB text', #whole == 2 and #whole[1][1] == #mib and whole[1][2] == 'b', #whole)
check('regexMatch at most 10000 entries', #regexMatch(mib, 'a') == 10000)
eq('regexMatch nested repetition without a match', regexMatch(string.rep('a', 100000), '(a*)*b'), {})
eq('regexMatch far into a text', regexMatch(string.rep('x', 200000) .. 'needle', 'n(e+)dle'), {{'needle', 'ee'}})
eq('regexMatch long pattern', regexMatch('ab', string.rep('a?', 3000) .. 'b'), {{'ab'}})
eq('regexMatch bytes, not characters', regexMatch('\195\169', '^.$'), {})
eq('regexMatch back-reference refused', regexMatch('aa', '(a)\\1'), {})
eq('regexMatch look-ahead refused', regexMatch('ab', 'a(?=b)'), {})
eq('regexMatch pattern over 1 KiB', regexMatch(string.rep('a', 1030), string.rep('a', 1025)), {{string.rep('a', 1025)}})
check('regexMatch 1 KiB nested pattern', #regexMatch('a', string.rep('(', 511) .. 'a' .. string.rep(')', 511)) == 1)

invalidateEventCache()
invalidateEventCache()
check('invalidateEventCache callable twice', true)
finish()
)");
    // An empty result alone can't tell a pattern that was refused from one that found nothing, so
    // the log is searched as well. It covers the whole run: the invalid pattern, the
    // back-reference and the look-ahead must not log under this prefix either.
    EXPECT_EQ(output.find("regexMatch:"), std::string::npos) << "no text or pattern is refused for its length";
}

// Setters are checked by reading the value back. The frame rates use 300 because it doesn't fit in
// 8 bits: a byte would keep 300 - 256 = 44. Unknown ids are expected to give an empty text and not
// a Lua error, as with device 99 and the stats types outside the range.
TEST(LuaApiCore, ApplicationPlatformClockStats)
{
    REQUIRE_DISPLAY();
    clientrun::runLuaChecks(R"(
eq('getVersion', g_app.getVersion(), '4.x')
eq('getVersion with a colon', g_app:getVersion(), '4.x')
eq('build texts', {g_app.getBuildRevision(), g_app.getBuildCommit(), g_app.getOs(), g_app.getBuildArch()},
   {'0.000', 'desenv', 'linux', 'x64'})
eq('isEncrypted', g_app.isEncrypted(), false)
g_app.setName('Probe Name')
g_app.setCompactName('probe')
eq('names', {g_app.getName(), g_app.getCompactName()}, {'Probe Name', 'probe'})
g_app.setMaxFps(300)
eq('getMaxFps keeps 16 bits', g_app.getMaxFps(), 300)
g_app.setMaxFps(0)
g_app.setTargetFps(300)
eq('getTargetFps keeps 16 bits', g_app.getTargetFps(), 300)
g_app.resetTargetFps()
eq('resetTargetFps', g_app.getTargetFps(), 0)
g_app.setDrawTexts(false)
eq('setDrawTexts', g_app.isDrawingTexts(), false)
g_app.setDrawTexts(true)
eq('fps counters agree', g_app.getFps(), g_app.getGraphicsFps())
eq('isStopping', g_app.isStopping(), false)

eq('device flags', {g_platform.isDesktop(), g_platform.isMobile(), g_platform.isBrowser(), g_platform.isConsole()},
   {true, false, false, false})
eq('getDevice', g_platform.getDevice(), {type = 1, os = 2})
eq('short names', {g_platform.getDeviceShortName(), g_platform.getOsShortName(), g_platform.getOsShortName(1),
                   g_platform.getDeviceShortName(99)}, {'desktop', 'linux', 'windows', ''})
check('getProcessId', g_platform.getProcessId() > 0)
check('fileExists', g_platform.fileExists('init.lua') and not g_platform.fileExists('.'))
check('copyFile', g_platform.copyFile('init.lua', 'copy.lua') and g_platform.fileExists('copy.lua'))
check('removeFile', g_platform.removeFile('copy.lua') and not g_platform.fileExists('copy.lua'))
check('getFileModificationTime', g_platform.getFileModificationTime('init.lua') > 0)
check('getTempPath', g_platform.getTempPath():sub(-1) == '/')
check('openUrl refuses a non-web URL', g_platform.openUrl('file:///etc/passwd?http://x', true) == false)
check('openDir refuses a missing directory', g_platform.openDir('no/such/dir', true) == false)
check('memory figures', g_platform.getTotalSystemMemory() > 0 and g_platform.getMemoryUsage() > 0)

local cached = g_clock.micros()
check('clock', cached >= 0 and g_clock.millis() >= 0 and type(g_clock.seconds()) == 'number')
check('realMicros reads now', g_clock.realMicros() >= cached and g_clock.realMillis() >= g_clock.millis())

eq('stats types', g_stats.types(), 7)
eq('stats type out of range', {g_stats.get(7, 10, false), g_stats.getSlow(-1, 10, 0, true)}, {'', ''})
g_stats.clear(99)
g_stats.clearSlow(99)
g_stats.resume()
g_stats.pause()
g_stats.clearAll()
check('stats get', type(g_stats.get(0, 10, true)) == 'string')
g_stats.resetSleepTime()
check('getSleepTime', type(g_stats.getSleepTime()) == 'number')
check('getWidgetsInfo', g_stats.getWidgetsInfo(10, true):find('Widgets: ', 1, true) ~= nil)
finish()
)");
}

// Return values are checked inside the script, but which log lines were written shows only in the
// client's output, so those checks follow in C++. The probe texts differ from one another, so that
// each line found or not found belongs to one logger call.
TEST(LuaApiCore, CryptConfigsLogger)
{
    REQUIRE_DISPLAY();
    // The altered text swaps the first character for 'A', or for 'B' if it was 'A' already, so it
    // differs whatever encrypt returned. The key size follows from 3233 = 61 * 53, which needs 12
    // bits and so 2 bytes. The log callback closes over the variable got, so assigning a new table
    // drops the replayed entries and later lines land in the new one. A live line reaches the
    // callback only after the logging call has returned; its check, and finish() with it, must
    // therefore wait in a dispatcher event.
    const std::string output = clientrun::runLuaChecks(R"(
local secret = 'account password 1'
local stored = g_crypt.encrypt(secret)
check('encrypt hides the text', stored ~= secret and stored ~= '')
eq('encrypt round trip', g_crypt.decrypt(stored), secret)
eq('decrypt of bad base64', g_crypt.decrypt('%%% not base64 %%%'), '')
local altered = (stored:sub(1, 1) == 'A' and 'B' or 'A') .. stored:sub(2)
eq('decrypt of altered bytes', g_crypt.decrypt(altered), '')
eq('crc32 empty', g_crypt.crc32('', false), '0')
eq('crc32 upper case', g_crypt.crc32('abc', true), '352441C2')
eq('sha256 empty', g_crypt.sha256(''), 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855')
check('genUUID', g_crypt.genUUID():match('^%x+%-%x+%-4%x+%-%x+%-%x+$') ~= nil)
check('machine UUID round trip', g_crypt.setMachineUUID(g_crypt.getMachineUUID()))
eq('setMachineUUID of nothing', g_crypt.setMachineUUID(''), false)
g_crypt.rsaSetPublicKey('3233', '17')
eq('rsaGetSize', g_crypt.rsaGetSize(), 2)
g_crypt.rsaSetPrivateKey('61', '53', '918273645546372819')

eq('load of no name', g_configs.load(''), nil)
eq('load of a missing file', g_configs.load('/no-such-config.luml'), nil)
local config = g_configs.load('/cfgtest.luml')
check('load', config ~= nil and config:getValue('greeting') == 'hello')
check('load twice gives the same object', g_configs.load('/cfgtest.luml') == config)
check('get by file name', g_configs.get('/cfgtest.luml') == config and config:getFileName() == '/cfgtest.luml')
config:setValue('key', 'value')
check('setValue', config:exists('key') and config:getValue('key') == 'value')
config:setValue('key', '')
check('setValue of an empty text removes the key', not config:exists('key'))
config:setList('list', {'x', 'y'})
eq('setList', {config:getList('list'), config:getNodeSize('list')}, {{'x', 'y'}, 2})
config:remove('list')
eq('remove', config:getNodeSize('list'), 0)
config:clear()
check('clear', not config:exists('greeting'))
check('unload', g_configs.unload('/cfgtest.luml') and g_configs.get('/cfgtest.luml') == nil)
eq('unload twice', g_configs.unload('/cfgtest.luml'), false)
eq('member on a nil object', Config.getValue(nil, 'greeting'), '')

local level = g_logger.getLevel()
g_logger.setLevel(4)
eq('getLevel', g_logger.getLevel(), 4)
g_logger.info('probe-info-silenced')
g_logger.warning('probe-warning-silenced')
g_logger.error('probe-error-written')
g_logger.setLevel(level)
g_logger.debug('probe-debug-never')
g_logger.log(2, 'probe-log-info')

local got = {}
g_logger.setOnLog(function(lvl, message, time) got[#got + 1] = {level = lvl, message = message, time = time} end)
g_logger.fireOldMessages()
local replayed
for _, entry in ipairs(got) do
  if entry.message == 'probe-log-info' then replayed = entry end
end
check('fireOldMessages replays the history', replayed and replayed.level == 2 and replayed.time > 1600000000)
got = {}
g_logger.warning('probe-live-line')
check('the callback runs later, not inside log', #got == 0)
g_dispatcher.addEvent(function()
  local live
  for _, entry in ipairs(got) do
    if entry.message == 'probe-live-line' then live = entry end
  end
  check('setOnLog callback receives the line', live and live.level == 3, #got)
  g_logger.setOnLog(nil)
  finish()
end)
)",
                                                       {{"cfgtest.luml", "greeting: hello\n"}});
    // Loading no name and loading a missing file both return nil to the script; this message is
    // what sets the empty name apart.
    EXPECT_NE(output.find("Must provide a configuration file to load."), std::string::npos);
    // The script calls the setter unprotected and carries on, so the refusal is no Lua error and
    // can be seen only in the log.
    EXPECT_NE(output.find("g_crypt.rsaSetPrivateKey: a private RSA key does not belong in a module script"),
              std::string::npos);
    // The refusal must not repeat its arguments. The exponent is a long, distinctive number, so
    // finding it here could hardly be chance.
    EXPECT_EQ(output.find("918273645546372819"), std::string::npos) << "the private exponent reached the output";
    // The threshold is inclusive: at level 4 an error, itself level 4, is still written.
    EXPECT_NE(output.find("probe-error-written"), std::string::npos);
    // Level 2 is written again because the script restored the saved level before this call.
    EXPECT_NE(output.find("probe-log-info"), std::string::npos);
    // Info and warning were logged while the level was 4; the debug line came after the level was
    // restored, so it also shows that the starting level leaves debug out.
    for (const char* silent : {"probe-info-silenced", "probe-warning-silenced", "probe-debug-never"})
        EXPECT_EQ(output.find(silent), std::string::npos) << silent;
}

// Started with "-mobile", the client runs as a mobile device: only isMobile answers true.
TEST(LuaApiCore, MobileDevice)
{
    REQUIRE_DISPLAY();
    // The run is set up by hand here because the client needs an extra command-line argument.
    clientrun::WorkDir work;
    // The prelude has to come first in the script, as the checks below it use its eq and finish.
    work.write("init.lua", clientrun::kLuaCheckPrelude + R"(
eq('device flags', {g_platform.isDesktop(), g_platform.isMobile(), g_platform.isBrowser(), g_platform.isConsole()},
   {false, true, false, false})
eq('short name', g_platform.getDeviceShortName(), 'mobile')
finish()
)");
    const clientrun::RunResult r = clientrun::runClient(work.dir(), {work.userDirArg(), "-mobile"});
    // The full output is attached to each expectation, since the failed Lua check is named only
    // there.
    EXPECT_EQ(r.output.find("CHECK FAIL"), std::string::npos) << r.output;
    // A script that breaks off before finish() may print no failed check at all, so the closing
    // line is required too.
    EXPECT_NE(r.output.find("CHECKS DONE 0"), std::string::npos) << r.output;
    // The exit code counts only if the process ended by exiting, hence the order of the two
    // conditions.
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.output;
}

} // namespace

-- Start-up script of the sample work directory: names the client and its window, sets up
-- where the client writes its files, then finds the modules under "modules/" and loads those
-- marked for auto-loading (a greeting drawn in the window, and a module that only logs).

g_app.setName('Velmora')
g_logger.info(string.format('%s %s (%s) starting', g_app.getName(), g_app.getVersion(), g_app.getOs()))
g_window.setTitle(g_app.getName())

if not g_resources.setupUserWriteDir(g_app.getCompactName()) then
  g_logger.warning('Unable to set up the user write directory; nothing will be saved')
end

g_resources.addSearchPath(g_resources.getWorkDir() .. 'modules', true)

-- The fonts the game setup names are DejaVu Sans from the system's fonts (Debian's
-- fonts-dejavu-core), looked up in the search path: their folder is mounted at the root.
local kSystemFontDir = '/usr/share/fonts/truetype/dejavu'
if not g_resources.fileExists('/DejaVuSans.ttf') and not g_resources.addSearchPath(kSystemFontDir) then
  g_logger.error(kSystemFontDir .. ' not found; install the package fonts-dejavu-core')
end
g_gameConfig.loadFonts()

g_modules.discoverModules()
g_modules.autoLoadModules(9999)

g_logger.info('init.lua finished')

-- Shows a greeting in the middle of the window, drawn with DejaVu Sans from the system's
-- fonts (Debian's fonts-dejavu-core): it shows at a glance that the client draws text.

local kFontDir = '/usr/share/fonts/truetype/dejavu'
local kFontFile = '/DejaVuSans.ttf'

local greeting = nil
local fontMounted = false

function greeting_onLoad()
  -- The face is looked up in the search path, so its folder is mounted at the root.
  if not g_resources.fileExists(kFontFile) then
    fontMounted = g_resources.addSearchPath(kFontDir)
    if not fontMounted then
      g_logger.error('greeting: ' .. kFontDir .. ' not found; install the package fonts-dejavu-core')
      return
    end
  end
  greeting = g_ui.loadUI('greeting', g_ui.getRootWidget())
  if greeting then
    g_logger.info('greeting shown: ' .. greeting:getText())
  end
end

function greeting_onUnload()
  if greeting then
    greeting:destroy()
    greeting = nil
  end
  if fontMounted then
    g_resources.removeSearchPath(kFontDir)
    fontMounted = false
  end
end

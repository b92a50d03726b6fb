-- init.lua of scripts/measure-html.sh, after the table MeasureHtml the script writes and counters.lua:
--   mode      'page' (one page) or 'history' (the steps of a change and its revert)
--   page      'page': the file under /modules/measure/ to load
--   nest, long, hidden   'history': the page, the same page with #t4's text long, and (or nil)
--             the page with one level hidden by its sheet, whose id is hide
--   sheets    files under /modules/measure/ read with g_html.addGlobalStyle first
--   host      'widget' (a 1000 x 700 widget at the root) or 'root' (the root widget)
--   widgets   true: /modules/measure/htmlwidgets.lua defines the widget classes of the page's
--             elements (HtmlWidgets.init, which reads htmlwidgets.luui beside it), as a module does
-- The window is 1280 x 720; the widget font is the one data/setup.luml names (the script writes
-- it), DejaVu Sans from the system's fonts.
--
-- 'page' prints "HTML <figure> <value>": load_to_rest_ms, then, for one second from one second
-- after the load, geometry_events (onGeometryChange of every widget of the page), cpu_ms (the
-- whole process, /proc/self/stat), frames_composed and ui_fills (the profiler's "DrawPool" and
-- "DrawForegroundUI", as idle.lua counts them: a page that moves nothing composes no frame), and
-- the page's widgets and height. No Lua function tells whether the HTML update pump is idle, so
-- the rest is taken as the end of the last pass of the loop in which some widget of the page
-- moved, once a check a frame (17 ms) later finds that nothing moved since the check before; a
-- page whose pump keeps running without moving anything shows as at rest here and only in its
-- CPU and frames figures. "none" when that did not happen before the measured second.
-- 'history' prints "HISTORY <step> <height>", each step 0.7 s after the one before.
local cfg = MeasureHtml
local kModule = 'measure'
local kFrameMs = 17
local kStepMs = 700

-- The client defines no widget class for elements; a module must (docs/modules.md).
if cfg.widgets then
  dofile('/modules/' .. kModule .. '/htmlwidgets.lua')
  HtmlWidgets.init()
end
UIHTML = UIHTML or { create = function() return UIWidget.create() end }

local kSystemFontDir = '/usr/share/fonts/truetype/dejavu'
if not g_resources.fileExists('/DejaVuSans.ttf') and not g_resources.addSearchPath(kSystemFontDir) then
  print('HTML error ' .. kSystemFontDir .. ' not found')
end
g_gameConfig.loadFonts()

local function report(prefix, name, value)
  print(string.format('%s %s %s', prefix, name, value))
  io.stdout:flush()
end

local function makeHost()
  local root = g_ui.getRootWidget()
  if cfg.host == 'root' then return root end
  local host = g_ui.createWidget('UIWidget', root)
  host:setRect({ x = 0, y = 0, width = 1000, height = 700 })
  return host
end

local function load(file, host)
  local id = g_html.load(kModule, file, host)
  if id == 0 then report('HTML', 'error', file .. ' built nothing') end
  return id
end

local function pageHeight(id)
  local top = g_html.getRootWidget(id)
  return top and top:getHeight() or -1
end

-- Scheduled events count from the start of the pass (g_clock.millis): a wait measured from a
-- moment inside a long pass is made up with the real clock.
local function after(fromMicros, ms, callback)
  local left = ms - (g_clock.realMicros() - fromMicros) / 1000
  if left <= 0 then return callback() end
  g_dispatcher.scheduleEvent(function() after(fromMicros, ms, callback) end, math.ceil(left))
end

local function measurePage()
  local host = makeHost()
  local moves, movedThisPass = 0, false
  local lastMoveEnd
  local function onMove()
    moves = moves + 1
    if not movedThisPass then
      movedThisPass = true
      -- Deferred events posted from the pump's run still run in the same pass, after it.
      g_dispatcher.deferEvent(function()
        movedThisPass = false
        lastMoveEnd = g_clock.realMicros()
      end)
    end
  end

  local started = g_clock.realMicros()
  local id = load(cfg.page, host)
  local widgets = host:recursiveGetChildren()
  for _, widget in ipairs(widgets) do widget.onGeometryChange = onMove end
  -- The pump's first run is deferred to the end of this pass; this runs after it.
  g_dispatcher.deferEvent(function()
    local loadEnd = g_clock.realMicros()
    local windowStarted = false
    local seen = -1
    local function check()
      if windowStarted then
        report('HTML', 'load_to_rest_ms', 'none')
        return
      end
      if moves == seen then
        report('HTML', 'load_to_rest_ms', string.format('%.1f', (math.max(lastMoveEnd or 0, loadEnd) - started) / 1000))
        report('HTML', 'moves_to_rest', moves)
        return
      end
      seen = moves
      g_dispatcher.scheduleEvent(check, kFrameMs)
    end
    g_dispatcher.scheduleEvent(check, kFrameMs)

    after(loadEnd, 1000, function()
      windowStarted = true
      local moves0, ticks0, micros0 = moves, cpuTicks(), g_clock.realMicros()
      g_stats.clearAll()
      g_stats.resume()
      after(micros0, 1000, function()
        local ticks, micros = cpuTicks(), g_clock.realMicros()
        report('HTML', 'geometry_events', moves - moves0)
        -- Clock ticks are 1/100 s on Linux (sysconf CLK_TCK).
        report('HTML', 'cpu_ms', (ticks - ticks0) * 10)
        g_stats.pause()
        report('HTML', 'window_ms', string.format('%.0f', (micros - micros0) / 1000))
        report('HTML', 'frames_composed', sectionCalls(2, 'DrawPool'))
        report('HTML', 'ui_fills', sectionCalls(2, 'DrawForegroundUI'))
        report('HTML', 'widgets', #widgets)
        report('HTML', 'height', pageHeight(id))
        g_app.exit()
      end)
    end)
  end)
end

local function textOf(file, id)
  local text = g_resources.readFileContents('/modules/' .. kModule .. '/' .. file)
  return text:match('id="' .. id .. '"[^>]*>([^<]*)<')
end

-- Runs the steps one after another, each kStepMs after the one before; a step returns the
-- document whose height is printed under its name.
local function runSteps(steps)
  local index = 0
  local function nextStep()
    index = index + 1
    local step = steps[index]
    if not step then return g_app.exit() end
    local id = step.run()
    g_dispatcher.scheduleEvent(function()
      report('HISTORY', step.name, id and pageHeight(id) or -1)
      if step.after then step.after() end
      nextStep()
    end, kStepMs)
  end
  nextStep()
end

local function measureHistory()
  local host = makeHost()
  local longText, shortText = textOf(cfg.long, 't4'), textOf(cfg.nest, 't4')
  local nest, fresh
  local function t4Text(id) return g_html.getRootWidget(id):querySelector('#t4'):getFirstChild() end
  local function freshLoad(file)
    return function()
      if nest then g_html.destroy(nest) end
      nest = load(file, host)
      return nest
    end
  end
  local function setT4(text)
    return function()
      t4Text(nest):setText(text)
      return nest
    end
  end
  local function setTopWidth(width)
    return function()
      g_html.getRootWidget(nest):setWidth(width)
      return nest
    end
  end
  local steps = {
    { name = 'nest_loaded', run = freshLoad(cfg.nest) },
    { name = 't4_set_long', run = setT4(longText) },
    { name = 'nestlong_fresh', run = function()
      fresh = load(cfg.long, makeHost())
      return fresh
    end, after = function() g_html.destroy(fresh) end },
    { name = 't4_set_back', run = setT4(shortText) },
    { name = 'nest_fresh_again', run = freshLoad(cfg.nest) },
    { name = 'top_width_500', run = setTopWidth('500px') },
    { name = 'top_width_350', run = setTopWidth('350px') },
  }
  if cfg.hidden then
    local hidden = {
      { name = 'hidden_fresh', run = freshLoad(cfg.hidden) },
      { name = 'hidden_t4_set_long', run = setT4(longText) },
      { name = 'hidden_t4_set_back', run = setT4(shortText) },
      { name = 'nest_fresh_for_display', run = freshLoad(cfg.nest) },
      { name = 'display_none_' .. cfg.hide, run = function()
        g_html.getRootWidget(nest):querySelector('#' .. cfg.hide):setDisplay(0)
        return nest
      end },
      { name = 'hidden_fresh_for_width', run = freshLoad(cfg.hidden) },
      { name = 'hidden_top_width_350', run = setTopWidth('350px') },
    }
    for _, step in ipairs(hidden) do steps[#steps + 1] = step end
  end
  runSteps(steps)
end

for _, sheet in ipairs(cfg.sheets) do g_html.addGlobalStyle('/modules/' .. kModule .. '/' .. sheet) end
g_window.resize({ width = 1280, height = 720 })
g_window.show()

-- The page goes in once the window has its size (a later resize would lay the page out again)
-- and half a second has passed.
local waited = 0
local function start()
  local size = g_ui.getRootWidget():getSize()
  if (size.width ~= 1280 or size.height ~= 720) and waited < 5000 then
    waited = waited + 50
    return g_dispatcher.scheduleEvent(start, 50)
  end
  g_dispatcher.scheduleEvent(cfg.mode == 'history' and measureHistory or measurePage, 500)
end
g_dispatcher.scheduleEvent(start, 50)

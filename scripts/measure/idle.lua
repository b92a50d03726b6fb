-- Appended to a work directory's init.lua by scripts/measure-idle.sh. After a warm-up it
-- measures ten seconds of the whole process's CPU time and its resident memory, then counts
-- for ten more seconds, with the profiler on, the frames composed ("DrawPool") and swapped
-- ("SwapBuffers"), the fills of the interface pool and the turns of both loops; it prints one
-- "IDLE <name> <value>" line per figure and closes the client. counters.lua comes before it.
local idle = {}

local function residentKb()
  local file = io.open('/proc/self/status')
  local text = file:read('*a')
  file:close()
  return tonumber(text:match('VmRSS:%s*(%d+)'))
end

local function report(name, value)
  print(string.format('IDLE %s %s', name, value))
  io.stdout:flush()
end

local warmUpMs, windowMs = 5000, 10000

g_dispatcher.scheduleEvent(function()
  idle.ticks, idle.micros = cpuTicks(), g_clock.realMicros()
  g_dispatcher.scheduleEvent(function()
    local ticks, micros = cpuTicks(), g_clock.realMicros()
    -- Clock ticks are 1/100 s on Linux (sysconf CLK_TCK).
    report('cpu_percent', string.format('%.2f', (ticks - idle.ticks) / 100 / ((micros - idle.micros) / 1e6) * 100))
    report('rss_mb', string.format('%.1f', residentKb() / 1024))
    g_stats.clearAll()
    g_stats.resume()
    g_dispatcher.scheduleEvent(function()
      g_stats.pause()
      report('frames_composed', sectionCalls(2, 'DrawPool'))
      report('frames_swapped', sectionCalls(2, 'SwapBuffers'))
      report('ui_fills', sectionCalls(2, 'DrawForegroundUI'))
      report('main_turns', sectionCalls(1, 'MainPoll'))
      report('logic_passes', sectionCalls(1, 'PollSounds'))
      report('window_s', windowMs / 1000)
      g_app.exit()
    end, windowMs)
  end, windowMs)
end, warmUpMs)

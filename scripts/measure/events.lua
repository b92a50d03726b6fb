-- init.lua of scripts/measure-events.sh: once the client runs, posts bursts of 200,000 Lua
-- closures through g_dispatcher.addEvent from inside an event and times each burst from its
-- first post to the run of its last event, in wall time and in the process's CPU time (the
-- other threads sleep meanwhile, so on a loaded machine the second is the steadier figure).
-- The first bursts warm the heap; each later one prints "EVENTS <per wall second> <per CPU
-- second>".
local count, bursts, warmBursts = 200000, 8, 3
local done, burst, started, startedCpu = 0, 0, 0, 0

local function postBurst()
  burst = burst + 1
  done = 0
  started, startedCpu = g_clock.realMicros(), os.clock()
  local dispatcher = g_dispatcher
  for i = 1, count do
    dispatcher.addEvent(function()
      done = done + 1
      if done == count then
        local rate = count / ((g_clock.realMicros() - started) / 1e6)
        local cpuRate = count / (os.clock() - startedCpu)
        print(string.format('%s %.0f %.0f', burst > warmBursts and 'EVENTS' or 'WARM', rate, cpuRate))
        io.stdout:flush()
        if burst < bursts then
          g_dispatcher.scheduleEvent(postBurst, 100)
        else
          g_app.exit()
        end
      end
    end)
  end
end

g_app.onRun = function() g_dispatcher.scheduleEvent(postBurst, 500) end

-- Put before idle.lua and html-pages.lua in the init.lua the measurement scripts write: the CPU
-- time of the whole process so far, in clock ticks (1/100 s on Linux, sysconf CLK_TCK), and
-- the calls of a section the built-in profiler timed (g_stats, resumed by the caller).
local function cpuTicks()
  local file = io.open('/proc/self/stat')
  local text = file:read('*a')
  file:close()
  local fields = {}
  for word in text:match('%) (.*)'):gmatch('%S+') do fields[#fields + 1] = word end
  return tonumber(fields[12]) + tonumber(fields[13]) -- utime and stime, fields 14 and 15
end

local function sectionCalls(type, name)
  for line in g_stats.get(type, 1000, false):gmatch('[^\n]+') do
    local section, calls = line:match('^(.-)|(%d+)|%d+$')
    if section == name then return tonumber(calls) end
  end
  return 0
end

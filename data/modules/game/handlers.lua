-- Event handlers shared between modules. An event field (g_game.onGameStart, or a class
-- table's LocalPlayer.onHealthChange) holds either one function or a table of functions; the
-- engine calls each function of a table in turn until one returns true. So that modules do not
-- replace one another's handlers, each adds its own function to the table and, when it is
-- unloaded, takes out only that function. A plain assignment (g_game.onGameStart = f) would
-- throw away every handler other modules had put there.

EventHandlers = {}

-- Adds `handler` to the event `name` of `owner` (g_game, a class table, an object). A single
-- function found there is kept as the table's first entry.
function EventHandlers.connect(owner, name, handler)
  local handlers = owner[name]
  if type(handlers) ~= 'table' then
    handlers = { handlers }
    owner[name] = handlers
  end
  table.insert(handlers, handler)
end

-- Takes `handler` (and nothing else) out of the event `name` of `owner`.
function EventHandlers.disconnect(owner, name, handler)
  local handlers = owner[name]
  if type(handlers) ~= 'table' then
    return
  end
  for i = #handlers, 1, -1 do
    if handlers[i] == handler then
      table.remove(handlers, i)
    end
  end
end

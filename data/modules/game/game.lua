-- The sample game: with no game server in settings.lua it replays the recorded session, with
-- one it shows the login window and logs in there. In the game it shows the map view filling
-- the window, the player's health and a chat console; the arrow keys walk and Enter says
-- what was typed.

GameSample = {}

local kKeyEnter, kKeyUp, kKeyDown, kKeyLeft, kKeyRight = 5, 14, 15, 16, 17
local kWalkKeys = { [kKeyUp] = 0, [kKeyRight] = 1, [kKeyDown] = 2, [kKeyLeft] = 3 } -- North, East, South, West
local kTalkColour = '#ffff00'
local kInfoColour = '#c8c0a8'
local kReplayPause = 2000 -- ms between the end of a replay and the next

local loginWindow, gameScreen, gameMap, chatInput = nil, nil, nil, nil
local gameHandlers = {} -- g_game's events this module handles, filled at the end of the file
local lines = {}
local replayEvent = nil
local stopping = false

local function replaying()
  return GameSettings.host == ''
end

local function addLine(text, colour)
  -- Five lines: each takes the one below it, the newest goes at the bottom.
  for i = 1, 4 do
    local from, to = gameScreen:recursiveGetChildById('line' .. (i + 1)), lines[i]
    to:setText(from:getText())
    to:setColor(from:getColor())
  end
  lines[5]:setText(text)
  lines[5]:setColor(colour)
end

local function showHealth(health, maxHealth)
  local fill = gameScreen:recursiveGetChildById('healthFill')
  local share = maxHealth > 0 and math.max(0, math.min(1, health / maxHealth)) or 0
  fill:setWidth(math.floor(200 * share + 0.5))
  gameScreen:recursiveGetChildById('healthText'):setText(string.format('Health %d / %d', health, maxHealth))
end

-- The versions, features, key and thing types must be set before a session starts.
local function prepare()
  g_gameConfig.setLastSupportedVersion(GameSettings.clientVersion)
  g_game.setClientVersion(GameSettings.clientVersion) -- clears every feature
  g_game.setProtocolVersion(GameSettings.protocolVersion)
  for _, feature in ipairs(GameSettings.features) do
    g_game.enableFeature(feature)
  end
  g_game.setCustomOs(GameSettings.os)
  if GameSettings.rsaModulus ~= '' then
    g_crypt.rsaSetPublicKey(GameSettings.rsaModulus, GameSettings.rsaExponent)
  end
  if not g_things.loadDat(GameSettings.things) or not g_sprites.loadSpr(GameSettings.things) then
    g_logger.error('game: cannot load the thing types and sprites ' .. GameSettings.things)
    return false
  end
  return true
end

local function replay()
  replayEvent = nil
  g_logger.info('game: replaying ' .. GameSettings.record)
  g_game.playRecord(GameSettings.record)
end

local function onKeyPress(widget, keyCode, modifiers)
  local direction = kWalkKeys[keyCode]
  if direction and g_game.isOnline() then
    g_game.walk(direction)
    return true
  end
  if keyCode == kKeyEnter and widget == chatInput then
    local text = chatInput:getText()
    if text ~= '' and g_game.isOnline() then
      g_game.talk(text)
    end
    chatInput:setText('')
    return true
  end
  return false
end

function GameSample.init()
  stopping = false
  gameScreen = g_ui.loadUI('gamescreen', g_ui.getRootWidget())
  gameMap = gameScreen:recursiveGetChildById('gameMapPanel')
  chatInput = gameScreen:recursiveGetChildById('chatInput')
  for i = 1, 5 do
    lines[i] = gameScreen:recursiveGetChildById('line' .. i)
  end
  gameMap:setDrawHealthBars(true)
  gameMap:setDrawNames(true)
  gameScreen.onKeyPress = onKeyPress
  chatInput.onKeyPress = onKeyPress

  -- Game events are fields of the global g_game and of the class LocalPlayer. Each handler
  -- joins the event's table beside those of other modules (handlers.lua).
  for name, handler in pairs(gameHandlers) do
    EventHandlers.connect(g_game, name, handler)
  end
  EventHandlers.connect(LocalPlayer, 'onHealthChange', GameSample.onHealthChange)
  -- Players made before the class had a handler look it up again.
  invalidateEventCache()

  if not prepare() then
    return
  end
  if replaying() then
    replay()
  else
    loginWindow = g_ui.loadUI('login', g_ui.getRootWidget())
    loginWindow:recursiveGetChildById('loginTitle'):setText(GameSettings.worldName .. ' at ' .. GameSettings.host)
    loginWindow:recursiveGetChildById('account'):setText(GameSettings.account)
    loginWindow:recursiveGetChildById('character'):setText(GameSettings.character)
    loginWindow:recursiveGetChildById('password'):setTextHidden(true)
    loginWindow:recursiveGetChildById('account'):focus()
  end
end

function GameSample.terminate()
  stopping = true
  if replayEvent then
    replayEvent:cancel()
    replayEvent = nil
  end
  g_game.forceLogout()
  -- Only this module's handlers go; those of other modules stay.
  for name, handler in pairs(gameHandlers) do
    EventHandlers.disconnect(g_game, name, handler)
  end
  EventHandlers.disconnect(LocalPlayer, 'onHealthChange', GameSample.onHealthChange)
  if loginWindow then
    loginWindow:destroy()
    loginWindow = nil
  end
  if gameScreen then
    gameScreen:destroy()
    gameScreen, gameMap, chatInput, lines = nil, nil, nil, {}
  end
end

-- The login window's button: g_game.loginWorld(account, password, world name, world host,
-- world port, character, authenticator token, session key, record name).
function GameSample.login()
  local account = loginWindow:recursiveGetChildById('account'):getText()
  local password = loginWindow:recursiveGetChildById('password'):getText()
  local character = loginWindow:recursiveGetChildById('character'):getText()
  g_game.loginWorld(account, password, GameSettings.worldName, GameSettings.host, GameSettings.port, character, '', '', '')
end

function GameSample.onGameStart()
  -- The player's position is not known yet (the map description comes after): the view
  -- follows the player and centres on it once it is placed.
  if loginWindow then
    loginWindow:hide()
  end
  gameScreen:show()
  gameScreen:focus()
  chatInput:focus()
  gameMap:followCreature(g_game.getLocalPlayer())
  local started = replaying() and 'Replaying a recorded session' or ('Logged in to ' .. GameSettings.worldName)
  g_logger.info('game: ' .. started)
  addLine(started, kInfoColour)
end

function GameSample.onGameEnd()
  gameScreen:hide()
  if stopping then
    return
  end
  if replaying() then
    replayEvent = g_dispatcher.scheduleEvent(replay, kReplayPause)
  elseif loginWindow then
    loginWindow:show()
  end
end

-- A login that did not lead into the game: the reason in the log and on the login window.
local function loginFailed(text)
  g_logger.warning('game: ' .. text)
  if loginWindow then
    loginWindow:recursiveGetChildById('loginTitle'):setText(text)
  end
end

function GameSample.onConnectionError(message, code)
  loginFailed('connection error ' .. tostring(code) .. ': ' .. tostring(message))
end

-- The server refused the login, or put the character on its waiting list: the session ends
-- here and the login window stays for another try.
function GameSample.onLoginError(message)
  loginFailed('login refused: ' .. message)
  g_game.cancelLogin()
end

function GameSample.onLoginWait(message, seconds)
  loginFailed('waiting list (' .. seconds .. ' s): ' .. message)
  g_game.cancelLogin()
end

function GameSample.onTalk(name, level, mode, text, channelId, position)
  addLine(name .. ': ' .. text, kTalkColour)
end

function GameSample.onHealthChange(player, health, maxHealth)
  showHealth(health, maxHealth)
end

gameHandlers = {
  onGameStart = GameSample.onGameStart,
  onGameEnd = GameSample.onGameEnd,
  onTalk = GameSample.onTalk,
  onConnectionError = GameSample.onConnectionError,
  onLoginError = GameSample.onLoginError,
  onLoginWait = GameSample.onLoginWait,
}

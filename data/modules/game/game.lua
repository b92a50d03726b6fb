-- The sample game: with no game server and no account service in settings.lua it replays the
-- recorded session, with one it shows the login screen and logs in there (through the account
-- service's web login first when settings.lua names one). In the game it shows the map view
-- filling the window, the player's health, a chat console with what is said and the server's
-- messages, and an options form (options.html); the arrow keys walk and Enter says what was
-- typed. When the game ends (the server ends it, the connection goes, the player dies) the
-- login screen comes back with the reason; after the player's own logout it comes back
-- without one.

GameSample = {}

local kKeyEnter, kKeyUp, kKeyDown, kKeyLeft, kKeyRight = 5, 14, 15, 16, 17
local kWalkKeys = { [kKeyUp] = 0, [kKeyRight] = 1, [kKeyDown] = 2, [kKeyLeft] = 3 } -- North, East, South, West
local kTalkColour = '#ffff00'
local kInfoColour = '#c8c0a8'
local kMessageColour = '#f0f0f0'
local kReplayPause = 2000 -- ms between the end of a replay and the next
local kDeathPause = 2000 -- ms the console shows the death before the login screen comes back
-- The login window: its height without a message, where the message starts, the margin below it.
local kLoginHeight, kMessageTop, kMessageMargin = 220, 216, 12

local loginScreen, loginWindow, gameScreen, gameMap, chatInput = nil, nil, nil, nil, nil
local gameHandlers = {} -- g_game's events this module handles, filled at the end of the file
local lines = {}
local replayEvent, deathEvent = nil, nil
local stopping = false
local endReason = nil -- why the running game ends, shown on the login screen once it has
local loggingOut = false -- the player asked to log out: the end of the game needs no reason
local webLogin, webRequest = nil, 0
local previousMaxFps = nil
local optionsId = 0

local function replaying()
  return GameSettings.host == '' and GameSettings.accountHost == ''
end

-- The game server: the settings' host, or the account service's when only that is named.
local function gameHost()
  return GameSettings.host ~= '' and GameSettings.host or GameSettings.accountHost
end

local function addLine(text, colour)
  -- Five lines: each takes the one below it, the newest goes at the bottom.
  for i = 1, 4 do
    local from, to = gameScreen:recursiveGetChildById('line' .. (i + 1)), lines[i]
    to:setText(from:getText())
    to:setColor(from:getColor())
  end
  lines[5]:setText((text:gsub('\n', ' ')))
  lines[5]:setColor(colour)
end

local function showHealth(health, maxHealth)
  local fill = gameScreen:recursiveGetChildById('healthFill')
  local share = maxHealth > 0 and math.max(0, math.min(1, health / maxHealth)) or 0
  fill:setWidth(math.floor(200 * share + 0.5))
  gameScreen:recursiveGetChildById('healthText'):setText(string.format('Health %d / %d', health, maxHealth))
end

-- The message under the login button: the whole text, wrapped, with the window as tall as it
-- needs; '' takes it away.
local function showMessage(text)
  if not loginWindow then
    return
  end
  local message = loginWindow:recursiveGetChildById('loginMessage')
  message:setText(text)
  if text == '' then
    loginWindow:setHeight(kLoginHeight)
  else
    loginWindow:setHeight(kMessageTop + message:getTextSize().height + kMessageMargin)
  end
end

-- The frame cap of the settings. Out of a game the client paces to 60 frames a second; game
-- start takes that pace away, and then only this cap holds (0: none, the client runs as fast as
-- it can).
local function applyFrameCap()
  if GameSettings.maxFps then
    g_app.setMaxFps(GameSettings.maxFps)
  end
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
  local appearances = GameSettings.appearances or ''
  if appearances ~= '' and not g_things.loadAppearances(appearances) then
    g_logger.error('game: cannot load the appearances ' .. appearances)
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
  endReason = nil
  previousMaxFps = g_app.getMaxFps()
  applyFrameCap()
  HtmlWidgets.init()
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
  -- The web login answers on the global table EnterGame (one function each, no event table).
  EnterGame = EnterGame or {}
  EnterGame.loginSuccess = GameSample.onWebLogin
  EnterGame.loginFailed = GameSample.onWebLoginFailed

  if not prepare() then
    return
  end
  if replaying() then
    replay()
  else
    loginScreen = g_ui.loadUI('login', g_ui.getRootWidget())
    loginWindow = loginScreen:recursiveGetChildById('loginWindow')
    loginWindow:recursiveGetChildById('loginTitle'):setText(GameSettings.worldName .. ' at ' .. gameHost())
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
  if deathEvent then
    deathEvent:cancel()
    deathEvent = nil
  end
  g_game.forceLogout()
  -- Only this module's handlers go; those of other modules stay.
  for name, handler in pairs(gameHandlers) do
    EventHandlers.disconnect(g_game, name, handler)
  end
  EventHandlers.disconnect(LocalPlayer, 'onHealthChange', GameSample.onHealthChange)
  if EnterGame and EnterGame.loginSuccess == GameSample.onWebLogin then
    EnterGame.loginSuccess, EnterGame.loginFailed = nil, nil
  end
  webLogin = nil
  GameSample.hideOptions()
  if loginScreen then
    loginScreen:destroy()
    loginScreen, loginWindow = nil, nil
  end
  if gameScreen then
    gameScreen:destroy()
    gameScreen, gameMap, chatInput, lines = nil, nil, nil, {}
  end
  HtmlWidgets.terminate()
  if previousMaxFps then
    g_app.setMaxFps(previousMaxFps)
  end
end

-- A login that did not lead into the game: the reason in the log and on the login window.
local function loginFailed(text)
  g_logger.warning('game: ' .. text)
  showMessage(text)
end

-- g_game.loginWorld(account, password, world name, world host, world port, character,
-- authenticator token, session key, record name); it raises an error while a session exists.
local function loginWorld(account, password, character, sessionKey)
  local ok, err = pcall(g_game.loginWorld, account, password, GameSettings.worldName, gameHost(), GameSettings.port,
                        character, '', sessionKey, '')
  if not ok then
    loginFailed(tostring(err))
  end
end

-- The login window's button: with an account service, its web login comes first and the game
-- login follows with the session key it gives (GameSample.onWebLogin); without one the account
-- and password go into the game login itself.
function GameSample.login()
  if g_game.isOnline() or g_game.isLogging() then
    return
  end
  local account = loginWindow:recursiveGetChildById('account'):getText()
  local password = loginWindow:recursiveGetChildById('password'):getText()
  local character = loginWindow:recursiveGetChildById('character'):getText()
  showMessage('')
  if GameSettings.accountHost == '' then
    loginWorld(account, password, character, '')
    return
  end
  -- Each click is a new request: an answer to an older one is let go.
  webRequest = webRequest + 1
  webLogin = webLogin or LoginHttp.create()
  webLogin:httpLogin(GameSettings.accountHost, GameSettings.accountPath, GameSettings.accountPort, account, password,
                     webRequest, not GameSettings.accountTls, '')
end

-- The session key of the web login's "session": the text itself, or its member "sessionkey".
local function sessionKeyOf(sessionText)
  local session = Json.decode(sessionText)
  if type(session) == 'table' then
    session = session.sessionkey
  end
  return type(session) == 'string' and session ~= '' and session or nil
end

function GameSample.onWebLogin(requestId, session, worlds, characters)
  if requestId ~= webRequest or not loginWindow or g_game.isOnline() or g_game.isLogging() then
    return
  end
  local sessionKey = sessionKeyOf(session)
  if not sessionKey then
    loginFailed('the account service sent no session key')
    return
  end
  local account = loginWindow:recursiveGetChildById('account'):getText()
  local password = loginWindow:recursiveGetChildById('password'):getText()
  local character = loginWindow:recursiveGetChildById('character'):getText()
  loginWorld(account, password, character, sessionKey)
end

function GameSample.onWebLoginFailed(requestId, message, code)
  if requestId == webRequest then
    loginFailed('account service: ' .. message)
  end
end

function GameSample.onGameStart()
  -- The player's position is not known yet (the map description comes after): the view
  -- follows the player and centres on it once it is placed.
  endReason = nil
  loggingOut = false
  applyFrameCap()
  if loginScreen then
    showMessage('')
    loginScreen:hide()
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
  if deathEvent then
    deathEvent:cancel()
    deathEvent = nil
  end
  GameSample.hideOptions()
  gameScreen:hide()
  local reason = endReason or (loggingOut and '' or 'The connection to the server was lost.')
  endReason = nil
  loggingOut = false
  if stopping then
    return
  end
  if replaying() then
    replayEvent = g_dispatcher.scheduleEvent(replay, kReplayPause)
  elseif loginScreen then
    g_logger.info(reason == '' and 'game: the player logged out' or ('game: the game ended: ' .. reason))
    loginScreen:show()
    showMessage(reason)
    loginWindow:recursiveGetChildById('account'):focus()
  end
end

-- The session ends here for `reason`: shown on the login screen once the game has ended (or at
-- once when the login never got into the game).
local function endSession(reason)
  endReason = reason
  if not g_game.isOnline() then
    loginFailed(reason)
  end
  g_game.cancelLogin()
end

function GameSample.onConnectionError(message, code)
  local text = 'connection error ' .. tostring(code) .. ': ' .. tostring(message)
  endReason = text
  loginFailed(text)
end

-- The reasons the client gives itself in "onLoginError" (no answer of the server, a message it
-- could not read): shown as they are, not as the server's refusal.
local kClientLoginReasons = {
  'The server closed the connection before the game began',
  'Could not read the server\'s message ',
  'Could not read the size of the server\'s first message ',
}

local function isClientLoginReason(message)
  for _, start in ipairs(kClientLoginReasons) do
    if message:sub(1, #start) == start then
      return true
    end
  end
  return false
end

-- The server refused the login, or put the character on its waiting list (or the client could
-- not get into the game): the session ends here and the login window stays for another try.
function GameSample.onLoginError(message)
  endSession(isClientLoginReason(message) and message or ('login refused: ' .. message))
end

function GameSample.onLoginWait(message, seconds)
  endSession('waiting list (' .. seconds .. ' s): ' .. message)
end

-- The server ends the session of a logout the player asked for too (a 13.10 server with reason
-- 0): then the login screen shows no reason.
function GameSample.onSessionEnd(reason)
  if loggingOut and g_game.isOnline() then
    endReason = ''
    g_game.cancelLogin()
    return
  end
  endSession('The server ended the session (reason ' .. reason .. ').')
end

-- The game screen's "Log out" button: the server logs the character out and ends the session,
-- or refuses in a text message (in a fight), and the game goes on.
function GameSample.logout()
  if g_game.isOnline() then
    loggingOut = true
    g_game.safeLogout()
  end
end

-- Once dead, the game takes no more commands: the console says so, and a moment later the
-- session ends and the login screen comes back.
function GameSample.onDeath(deathType, penalty)
  endReason = 'You are dead.'
  addLine(endReason, kInfoColour)
  g_logger.info('game: the player died')
  deathEvent = g_dispatcher.scheduleEvent(function()
    deathEvent = nil
    g_game.cancelLogin()
  end, kDeathPause)
end

function GameSample.onTalk(name, level, mode, text, channelId, position)
  addLine(name .. ': ' .. text, kTalkColour)
end

-- What the server tells the player (loot, a look at a thing, a warning ...). A server that
-- logs the character out sends nothing more before it ends the session; one that refuses the
-- logout ("You may not logout during or immediately after a fight!") says so in a text message,
-- and the game goes on: whatever ends it later needs its reason again.
function GameSample.onTextMessage(mode, text)
  loggingOut = false
  addLine(text, kMessageColour)
end

function GameSample.onHealthChange(player, health, maxHealth)
  showHealth(health, maxHealth)
end

-- The options form (options.html): whether names are drawn over the creatures, the frame cap.
function GameSample.showOptions()
  if optionsId ~= 0 or not gameScreen then
    return
  end
  -- A page takes the focus of the widget it is built in (here the chat line's), and the form's
  -- "focusable: false" (a click on it leaves the keys where they are) hands it to the widget
  -- before it, not back: the chat line gets it back.
  local focused = gameScreen:getFocusedChild()
  optionsId = g_html.load('game', 'options.html', gameScreen)
  if focused then
    focused:focus()
  end
  local form = g_html.getRootWidget(optionsId)
  if not form then
    optionsId = 0
    g_logger.error('game: the options form did not load')
    return
  end
  local names = form:querySelector('#showNames')
  names:setChecked(gameMap:isDrawingNames())
  names.onCheckChange = function(widget, checked)
    gameMap:setDrawNames(checked)
  end
  local cap = form:querySelector('#frameCap')
  cap:setCurrentValue(tostring(GameSettings.maxFps or 0))
  cap.onOptionChange = function(widget, text, value)
    GameSettings.maxFps = tonumber(value) or 0
    applyFrameCap()
  end
  -- A press on a page goes on to the widgets under it, as on a phantom widget, and each widget
  -- it reaches takes the focus: the form keeps it, so the map under the form takes neither
  -- the press nor the keys.
  form.onMousePress = function()
    return true
  end
  form:querySelector('#closeOptions').onClick = function()
    GameSample.hideOptions()
    return true
  end
end

function GameSample.hideOptions()
  if optionsId ~= 0 then
    g_html.destroy(optionsId)
    optionsId = 0
    -- A window that closes gives the keys back: to the chat line, and to each widget above it
    -- (the console, the game screen), so that the line is on the focus chain again.
    local widget = chatInput
    while widget do
      widget:focus()
      widget = widget:getParent()
    end
  end
end

gameHandlers = {
  onGameStart = GameSample.onGameStart,
  onGameEnd = GameSample.onGameEnd,
  onTalk = GameSample.onTalk,
  onTextMessage = GameSample.onTextMessage,
  onConnectionError = GameSample.onConnectionError,
  onLoginError = GameSample.onLoginError,
  onLoginWait = GameSample.onLoginWait,
  onSessionEnd = GameSample.onSessionEnd,
  onDeath = GameSample.onDeath,
}

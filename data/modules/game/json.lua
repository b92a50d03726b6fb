-- A small JSON reader for the texts of the web login (EnterGame.loginSuccess hands over the
-- reply's "session", "worlds" and "characters" as compact JSON texts). Objects become tables
-- keyed by member name, arrays tables indexed from 1, null nil. Bad input gives nil and the
-- reason, never an error.

Json = {}

local escapes = { ['"'] = '"', ['\\'] = '\\', ['/'] = '/', b = '\b', f = '\f', n = '\n', r = '\r', t = '\t' }

-- A code point as UTF-8.
local function utf8(code)
  if code < 0x80 then
    return string.char(code)
  elseif code < 0x800 then
    return string.char(0xC0 + math.floor(code / 0x40), 0x80 + code % 0x40)
  elseif code < 0x10000 then
    return string.char(0xE0 + math.floor(code / 0x1000), 0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
  end
  return string.char(0xF0 + math.floor(code / 0x40000), 0x80 + math.floor(code / 0x1000) % 0x40,
                     0x80 + math.floor(code / 0x40) % 0x40, 0x80 + code % 0x40)
end

local readValue

local function skip(text, at)
  return text:find('[^ \t\r\n]', at) or #text + 1
end

local function readString(text, at)
  local parts = {}
  local i = at + 1
  while true do
    local stop = text:find('["\\]', i)
    if not stop then
      error('unterminated string', 0)
    end
    parts[#parts + 1] = text:sub(i, stop - 1)
    if text:sub(stop, stop) == '"' then
      return table.concat(parts), stop + 1
    end
    local kind = text:sub(stop + 1, stop + 1)
    if kind == 'u' then
      local code = tonumber(text:sub(stop + 2, stop + 5), 16)
      if not code then
        error('bad \\u escape', 0)
      end
      i = stop + 6
      -- A surrogate pair stands for one code point above the first plane.
      if code >= 0xD800 and code < 0xDC00 and text:sub(i, i + 1) == '\\u' then
        local low = tonumber(text:sub(i + 2, i + 5), 16)
        if low and low >= 0xDC00 and low < 0xE000 then
          code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00)
          i = i + 6
        end
      end
      parts[#parts + 1] = utf8(code)
    elseif escapes[kind] then
      parts[#parts + 1] = escapes[kind]
      i = stop + 2
    else
      error('bad escape', 0)
    end
  end
end

local function readList(text, at, close, readEntry)
  local i = skip(text, at + 1)
  if text:sub(i, i) == close then
    return i + 1
  end
  while true do
    i = skip(text, readEntry(i))
    local c = text:sub(i, i)
    if c == close then
      return i + 1
    elseif c ~= ',' then
      error('"," or "' .. close .. '" expected at ' .. i, 0)
    end
    i = skip(text, i + 1)
  end
end

readValue = function(text, at)
  at = skip(text, at)
  local c = text:sub(at, at)
  if c == '"' then
    return readString(text, at)
  elseif c == '{' then
    local object = {}
    local after = readList(text, at, '}', function(i)
      if text:sub(i, i) ~= '"' then
        error('member name expected at ' .. i, 0)
      end
      local name, j = readString(text, i)
      j = skip(text, j)
      if text:sub(j, j) ~= ':' then
        error('":" expected at ' .. j, 0)
      end
      local value
      value, j = readValue(text, j + 1)
      object[name] = value
      return j
    end)
    return object, after
  elseif c == '[' then
    -- Counted, not by #: a null keeps its place, so the entries after it keep theirs.
    local array, count = {}, 0
    local after = readList(text, at, ']', function(i)
      local value, j = readValue(text, i)
      count = count + 1
      array[count] = value
      return j
    end)
    return array, after
  end
  if text:sub(at, at + 3) == 'true' then
    return true, at + 4
  elseif text:sub(at, at + 4) == 'false' then
    return false, at + 5
  elseif text:sub(at, at + 3) == 'null' then
    return nil, at + 4
  end
  local number = text:match('^-?%d+%.?%d*[eE]?[-+]?%d*', at)
  if number and tonumber(number) then
    return tonumber(number), at + #number
  end
  error('unexpected text at ' .. at, 0)
end

-- The value of a JSON text, or nil and why it could not be read.
function Json.decode(text)
  if type(text) ~= 'string' then
    return nil, 'not a text'
  end
  local ok, value, after = pcall(readValue, text, 1)
  if not ok then
    return nil, value
  end
  if skip(text, after) <= #text then
    return nil, 'text after the value'
  end
  return value
end

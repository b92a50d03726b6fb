-- Where the sample game plays. With no game server and no account service it replays the
-- session recorded in records/sample.rec (over and over), so a first run shows a world drawn
-- and moving; name a server here and the login screen logs in to it instead
-- (docs/modules.md, "The sample's settings").

GameSettings = {
  host = '',             -- the game server, e.g. '127.0.0.1'; empty: the account service's host, or replay the recording
  port = 7172,
  worldName = 'Velmora',
  account = '',          -- filled into the login window (with an account service: its e-mail or account name)
  character = '',        -- filled into the login window
  -- The account service of a server that wants a session key: the login window's account and
  -- password go there first (the web login), and the game login then sends the session key it
  -- answers (the features must include 69). Empty host: no web login.
  accountHost = '',
  accountPort = 443,
  accountPath = '/login',
  accountTls = true,     -- false: plain HTTP, the password travels unencrypted
  -- The versions and game features the server speaks (and the thing types below are made for).
  clientVersion = 1100,
  protocolVersion = 1100,
  features = { 1, 18 },
  -- The server's RSA public key, as decimal texts: needed when the features include 63 (the
  -- login block is encrypted). Empty: no key is set.
  rsaModulus = '',
  rsaExponent = '65537',
  os = 0,                    -- the operating-system code the login sends; 0: the platform's
  things = '/things/sample', -- sample.dat and sample.spr
  -- An appearances file read after the thing types, its path without ".dat": the flags a
  -- thing-type file cannot carry, such as the item tiers a 13.10 server writes (with features 86
  -- and 100; docs/files.md, "Item tiers"). Empty: none is read.
  appearances = '',
  record = 'sample.rec',     -- below records/ of the working directory
  maxFps = 60,               -- frames a second at most in the game; 0: no cap
}

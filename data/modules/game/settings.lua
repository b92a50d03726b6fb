-- Where the sample game plays. With no host it replays the session recorded in
-- records/sample.rec (over and over), so a first run shows a world drawn and moving; name a
-- game server here and the login window logs in to it instead (docs/modules.md, "Logging in").

GameSettings = {
  host = '',             -- the game server, e.g. '127.0.0.1'; empty: replay the recording
  port = 7172,
  worldName = 'Velmora',
  account = '',          -- filled into the login window
  character = '',        -- filled into the login window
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
  record = 'sample.rec',     -- below records/ of the working directory
}

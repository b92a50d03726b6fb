-- The smallest module: it says when it is loaded and unloaded.

function hello_onLoad()
  g_logger.info('hello module loaded')
end

function hello_onUnload()
  g_logger.info('hello module unloaded')
end

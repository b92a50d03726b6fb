-- init.lua of the idle measurement's first case: one static widget with a background and a
-- text, nothing else.
local widget = g_ui.createWidget('UIWidget', g_ui.getRootWidget())
widget:setRect({ x = 40, y = 40, width = 240, height = 60 })
widget:setBackgroundColor('#2f4f6fff')
widget:setText('Nothing changes here')

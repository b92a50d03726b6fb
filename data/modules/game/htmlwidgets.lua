-- The widget classes and styles a page of g_html is built from (the options form,
-- options.html). The builder makes every element and every text as a widget of the style named
-- by its tag ("div", "button" ...; "select" asks for "QtComboBox", "hr" for
-- "HorizontalSeparator", "textarea" for "MultilineTextEdit", "input" of type checkbox or radio
-- for "QtCheckBox", other inputs for "TextEdit"). A name no style defines falls back to
-- "UIHTML", whose class, a global table with a create function, the modules provide: the client
-- has none. htmlwidgets.luui defines the styles; the classes are here.

HtmlWidgets = {}

local madeUIHTML = false

-- The plain widget of every element without a style of its own. Another module's UIHTML, when
-- there is one, is kept.
local function plainWidget()
  return UIWidget.create()
end

-- A check box: a click turns its checked state over, which raises "onCheckChange"(widget, checked).
UISampleCheckBox = {}
function UISampleCheckBox.create()
  local box = UIWidget.create()
  box:setFocusable(false)
  box.onClick = function(widget)
    widget:setChecked(not widget:isChecked())
    return true
  end
  return box
end

-- A select: the builder hands it each <option> (addOptionFromHtml) and makes no widgets of them.
-- A click steps to the next option; "onOptionChange"(widget, text, value) follows each change.
UISampleSelect = {}
function UISampleSelect.create()
  local select = UIWidget.create()
  select.options = {}
  select.current = 0
  select.addOptionFromHtml = function(widget, text, value)
    table.insert(widget.options, { text = text, value = value ~= '' and value or text })
    if widget.current == 0 then
      widget:setCurrentIndex(1)
    end
  end
  select.setCurrentIndex = function(widget, index)
    local option = widget.options[index]
    if not option or index == widget.current then
      return
    end
    widget.current = index
    widget:setText(option.text)
    if widget.onOptionChange then
      widget:onOptionChange(option.text, option.value)
    end
  end
  select.setCurrentValue = function(widget, value)
    for index, option in ipairs(widget.options) do
      if option.value == value then
        widget:setCurrentIndex(index)
        return
      end
    end
  end
  select.getCurrentValue = function(widget)
    local option = widget.options[widget.current]
    return option and option.value or ''
  end
  select.onClick = function(widget)
    if #widget.options > 0 then
      widget:setCurrentIndex(widget.current % #widget.options + 1)
    end
    return true
  end
  return select
end

function HtmlWidgets.init()
  if not UIHTML then
    UIHTML = { create = plainWidget }
    madeUIHTML = true
  end
  g_ui.importStyle('htmlwidgets')
end

function HtmlWidgets.terminate()
  if madeUIHTML and UIHTML and UIHTML.create == plainWidget then
    UIHTML = nil
  end
  madeUIHTML = false
end

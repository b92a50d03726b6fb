#pragma once

// The HTML builder's test ground: the UI test environment, a module directory of its own on
// the search path, and a Lua side written here that stands in for a module's framework: the
// widget class "UIHTML", the class "UIRadioGroup" and every builder hook, each recording its
// call in the Lua table `calls` as {hook, the widget's id, arguments...}.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/resources/resourcemanager.h"
#include "ui/uitestenv.h"
#include "web/client/htmlmanager.h"

class HtmlTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-html-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        g_resources.init("test");
        ASSERT_TRUE(g_resources.addSearchPath(dir.string()));
        run("calls = {}");
        SetUpHooks();
    }
    // (Re)defines the stand-in framework; the calls recorded so far stay.
    static void SetUpHooks()
    {
        ASSERT_EQ(run(R"(
hooked = true
local function note(...) calls[#calls + 1] = { ... } end
function count(hook)
  local n = 0
  for _, c in ipairs(calls) do if c[1] == hook then n = n + 1 end end
  return n
end
function find(hook, i)
  local n = 0
  for _, c in ipairs(calls) do
    if c[1] == hook then n = n + 1; if n == (i or 1) then return c end end
  end
end
-- "name=value" of every attribute handed to a widget's hook, in call order.
function attributesOf(id)
  local out = {}
  for _, c in ipairs(calls) do
    if c[1] == 'attr' and c[2] == id then out[#out + 1] = c[3] .. '=' .. c[4] end
  end
  return table.concat(out, ',')
end
UIHTML = {}
function UIHTML.create()
  local w = UIWidget.create()
  if hooked then
    w.__applyOrBindHtmlAttribute = function(self, name, value, inheritable, module, html)
      note('attr', self:getId(), name, value, tostring(inheritable), module, html)
    end
    w.__onHtmlProcessFinished = function(self, inherited)
      local keys = {}
      for k, v in pairs(inherited) do keys[#keys + 1] = k .. '=' .. v end
      table.sort(keys)
      note('finished', self:getId(), table.concat(keys, ','))
    end
    w.__childFor = function(self, module, loop, html, count, finished)
      note('childFor', self:getId(), module, loop, html, count, finished)
    end
    w.addOptionFromHtml = function(self, text, value) note('option', self:getId(), text, value) end
    w.__scriptHtml = function(self, module, text, html) note('script', self:getId(), module, text, html) end
    w.onCreateByHTML = function(self, tag, attributes, module, html) note('created', self:getId(), tag, module) end
  end
  return w
end
UIRadioGroup = {}
function UIRadioGroup.create()
  local g = UIWidget.create()
  g.members = {}
  g.addWidget = function(self, w) self.members[#self.members + 1] = w end
  note('group')
  return g
end
)"),
                  0);
    }
    void TearDown() override
    {
        g_html.clearDocuments();
        g_resources.terminate();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        UITest::TearDown();
    }

    // A file of module "mod" (or any path under the search path).
    void write(const std::string& name, const std::string& text)
    {
        const std::filesystem::path path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Loads `html` as the module file "mod/<name>" under the root widget.
    uint32_t load(const std::string& html, const std::string& name = "page.html")
    {
        write("modules/mod/" + name, html);
        return g_html.load("mod", name, nullptr);
    }
    UIWidgetPtr byId(const std::string& id) const { return root->recursiveGetChildById(id); }
    // The value of a property in the widget's style (its unconditional part), "" when absent.
    static std::string styleValue(const UIWidgetPtr& widget, std::string_view property)
    {
        const LUMLNodePtr style = widget ? widget->getStyle() : nullptr;
        const LUMLNodePtr node = style ? style->get(property) : nullptr;
        return node ? node->rawValue() : std::string();
    }
    // "name=value" of each attribute the widget's hook received, in call order.
    static std::string attributesOf(const std::string& id) { return eval<std::string>("attributesOf('" + id + "')"); }
    static int calls(std::string_view hook) { return eval<int>("count('" + std::string(hook) + "')"); }

    std::filesystem::path dir;
};

// Styles and layout files: declarations and their bases, unique and class styles, widget
// creation order, layout files with device and system variants, and their failures.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/modules/modulemanager.h"
#include "core/resources/resourcemanager.h"
#include "luml/lumldocument.h"
#include "platform/os/platform.h"
#include "uitestenv.h"

namespace {

namespace fs = std::filesystem;

// Feeds style declarations and layout text to the UI manager and checks the styles, widgets, Lua
// callbacks and log messages that result. Each test has its own temporary directory as a resource
// search path, so a file written as game/x.luui is loaded as /game/x. The Lua class UINote notes
// creation and setup in the global trail, which makes the order of the steps visible. Failures
// show in two ways: a direct import throws, while loading from a file or string returns false or
// null and logs the reason. A failed load is not rolled back, so several tests look at what it
// left behind.
class UIStyles : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The name is held in a modifiable string because mkdtemp overwrites the six X characters
        // in place. It returns null on failure, which ends the set-up here.
        std::string pattern = (fs::temp_directory_path() / "velmora-ui-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        g_resources.init("test");
        ASSERT_TRUE(g_resources.addSearchPath(dir.string()));
        // A class whose create makes a plain widget and notes what happens to it.
        run(R"(trail = {}
UINote = {}
function UINote.create()
  local w = UIWidget.create()
  w.onCreate = function(self)
    trail[#trail + 1] = 'create ' .. self:getChildCount() .. (self:getStyle() and ' styled' or ' unstyled')
  end
  w.onSetup = function(self) trail[#trail + 1] = 'setup ' .. self:getId() end
  return w
end)");
        // Fixes which variants apply, desktop and linux, whatever machine runs the tests.
        g_platform.setDevice({Platform::Desktop, Platform::Linux});
    }
    // Undoes the set-up in reverse: the resource manager lets go of the directory before it is
    // deleted, and the base fixture goes last.
    void TearDown() override
    {
        g_resources.terminate();
        // With an error code, remove_all reports a failure instead of throwing, so the base
        // tear-down still runs.
        std::error_code ec;
        fs::remove_all(dir, ec);
        UITest::TearDown();
    }
    void write(const std::string& name, const std::string& text)
    {
        fs::create_directories((dir / name).parent_path());
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before a test loads it.
        std::ofstream(dir / name) << text;
    }
    // Returns the first top-level node only; the text must hold at least one, since front on an
    // empty list is undefined.
    static LUMLNodePtr node(const std::string& text) { return LUMLDocument::parseString(text)->children().front(); }
    static std::string trail() { return eval<std::string>("table.concat(trail, ', ')"); }

    fs::path dir;
};

TEST_F(UIStyles, DeclarationsRegisterNameAndLowerCaseName)
{
    // The spaces around "<" are optional. The style is found as written and in lower case, but the
    // lookup does not fold case, so "BUTTON" finds nothing.
    g_ui.importStyleFromLUML(node("Button<UIButton\n  color: red\n"));
    EXPECT_EQ(g_ui.getStyle("Button"), g_ui.getStyle("button"));
    EXPECT_EQ(g_ui.getStyle("BUTTON"), nullptr);
    EXPECT_EQ(g_ui.getStyleClass("Button"), "UIButton");

    // A second "<" or an empty name is a malformed declaration and throws the parser's exception
    // type; a well-formed one with an unknown base, below, is checked against the general type.
    for (const std::string bad : {"A < B < C", "< B"})
        EXPECT_THROW(g_ui.importStyleFromLUML(node(bad + "\n  x: 1\n")), LUMLException) << bad;
    EXPECT_THROW(g_ui.importStyleFromLUML(node("A < Undeclared\n")), stdext::exception);
}

TEST_F(UIStyles, UniqueStylesAreReplacedOnlyByUniqueOnes)
{
    // A line beginning with "#" is a comment in LUML text: unique declarations are built here.
    const auto declare = [](const std::string& tag) {
        const LUMLNodePtr n = LUMLNode::create(tag);
        n->addChild(LUMLNode::create("color", "red"));
        g_ui.importStyleFromLUML(n);
    };
    declare("#Window < UIWindow");
    // A plain declaration after a unique one is ignored without an error, so the base stays
    // UIWindow. The "#" is not part of the stored name.
    declare("Window < UIWidget");
    EXPECT_EQ(g_ui.getStyleClass("Window"), "UIWindow");
    EXPECT_EQ(g_ui.getStyle("Window")->tag(), "Window");
    declare("#Window < UIWidget");
    EXPECT_EQ(g_ui.getStyleClass("Window"), "UIWidget");
}

TEST_F(UIStyles, ClassStylesAreMadeOnFirstLookup)
{
    // Nothing declared this style: asking for a name that begins with "UI" makes it. The two short
    // names below show that a leading "U" is not enough.
    const LUMLNodePtr s = g_ui.getStyle("UIScrollArea");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tag(), "UIScrollArea");
    // Asked after the exact name, so this finds the very node made above under its lower-case
    // name.
    EXPECT_EQ(g_ui.getStyle("uiscrollarea"), s);
    EXPECT_EQ(g_ui.getStyle("U"), nullptr);
    EXPECT_EQ(g_ui.getStyle("Ux"), nullptr);
    // An unknown style has an empty class name; it is not an error.
    EXPECT_EQ(g_ui.getStyleClass("Plain"), "");
}

TEST_F(UIStyles, ABaseDeclaredLaterFailsTheRestOfTheFile)
{
    // Declarations are taken from top to bottom. Early is registered, Late fails because its base
    // comes only after it, and the import stops there, so Later is never reached.
    write("styles/base.luui", "Early < UIWidget\n  x: 1\nLate < Later\n  x: 2\nLater < UIWidget\n  x: 3\n");
    EXPECT_FALSE(g_ui.importStyle("/styles/base", false));
    EXPECT_TRUE(g_ui.getStyle("Early"));
    EXPECT_FALSE(g_ui.getStyle("Later"));
    EXPECT_TRUE(logged("Failed to import UI styles from '/styles/base.luui': base style 'Later', is not defined"));
}

TEST_F(UIStyles, StyleVariantsOfTheDeviceAndSystem)
{
    // For styles the variant goes in front of the file name, as in desktop.10-buttons; layout
    // files carry it before the extension instead, as in inventory.desktop.
    write("styles/10-buttons.luui", "Btn < UIWidget\n  color: white\n");
    // A style may name itself as its base. That works here because the plain file is imported
    // first, so this adds size to the existing Btn.
    write("styles/desktop.10-buttons.luui", "Btn < Btn\n  size: 1 1\n");
    write("styles/linux.10-buttons.luui", "Extra < UIWidget\n  x: 1\n");
    EXPECT_TRUE(g_ui.importStyle("/styles/10-buttons.luui", true));
    ASSERT_TRUE(g_ui.getStyle("Btn"));
    EXPECT_TRUE(g_ui.getStyle("Btn")->get("size")) << "the device variant extends the style";
    EXPECT_TRUE(g_ui.getStyle("Extra"));

    // Empties the log, so that the count below covers only the import of a style without variants.
    g_logger.clearHistory();
    write("styles/plain.luui", "Plain < UIWidget\n  x: 1\n");
    EXPECT_TRUE(g_ui.importStyle("/styles/plain", true));
    EXPECT_EQ(g_logger.getHistory().size(), 0u) << "missing variants are no error";
}

TEST_F(UIStyles, CreationOrderAndInheritedChildren)
{
    // Box has no create function of its own; it is made by the one of its base UINote, so it
    // writes to the trail too.
    g_ui.importStyleFromLUML(node("Box < UINote\n  UINote\n    id: inherited\n"));
    const UIWidgetPtr w = g_ui.loadUIFromString("Box\n  id: top\n  UINote\n    id: own\n    UINote\n      id: deep\n",
                                                root);
    ASSERT_TRUE(w);
    // Read in order: top is created, then the inherited child is created and set up, then own and
    // deep are created, and setup runs from deep to own to top. Every creation reports 0 children
    // and no style, since both come later.
    EXPECT_EQ(trail(), "create 0 unstyled, create 0 unstyled, setup inherited, create 0 unstyled, "
                       "create 0 unstyled, setup deep, setup own, setup top")
        << "onCreate before the style and the children; children set up before their parent";
    EXPECT_EQ(w->getId(), "top");
    EXPECT_EQ(w->getChildren()[0]->getId(), "inherited") << "inherited declarations first";
    EXPECT_FALSE(w->getStyle()->get("UINote")) << "the kept style holds only attributes";
    EXPECT_EQ(w->getParent(), root);
}
// A widget made by style name is the one a bare declaration of that name makes: the same kept
// style (tag, source, entries) and the same children.
TEST_F(UIStyles, CreatingByNameIsCreatingFromABareDeclaration)
{
    const LUMLNodePtr panel = node("Panel < UINote\n  color: red\n  $on:\n    color: blue\n  UINote\n    id: inner\n");
    // Gives the stored style a source, so a creation by name that handles it differently from a
    // bare declaration fails the comparison below.
    panel->setSource("panel.luml");
    g_ui.importStyleFromLUML(panel);
    ASSERT_FALSE(g_ui.getStyle("Panel")->source().empty()) << "the stored style has a source to lose";
    // Covers a declared style, its lower-case name, and two class styles that were not declared in
    // this test.
    for (const std::string name : {"Panel", "panel", "UINote", "UIWidget"}) {
        SCOPED_TRACE(name);
        const UIWidgetPtr byName = g_ui.createWidget(name, root);
        const UIWidgetPtr declared = g_ui.createWidgetFromLUML(LUMLNode::create(name), root);
        ASSERT_TRUE(byName && declared);
        // The widget keeps the name it was asked for: "panel" stays in lower case although the
        // declaration says Panel.
        EXPECT_EQ(byName->getStyleName(), name);
        EXPECT_EQ(byName->getStyleName(), declared->getStyleName());
        EXPECT_EQ(byName->getStyle()->source(), declared->getStyle()->source());
        EXPECT_EQ(byName->getStyle()->emit(), declared->getStyle()->emit());
        EXPECT_EQ(byName->getChildCount(), declared->getChildCount());
        EXPECT_EQ(byName->getClassName(), declared->getClassName());
    }
}

// The style node a widget keeps loses its child declarations, however many, and keeps its
// attributes and state blocks in their order; when a declaration fails, the ones made before it
// are gone and it stays with the ones after it.
TEST_F(UIStyles, TheKeptStyleLosesTheDeclarationsMade)
{
    const auto tagsOf = [](const LUMLNodePtr& style) {
        std::string tags;
        for (const LUMLNodePtr& child : style->children())
            tags += (tags.empty() ? "" : " ") + child->tag() + (child->hasValue() ? "=" + child->value() : "");
        return tags;
    };
    std::string text = "UINote\n  id: list\n  width: 10\n";
    for (int i = 0; i < 40; ++i) {
        text += "  UINote\n    id: row" + std::to_string(i) + "\n";
        // Puts a state block and an attribute after the 21st row, so child declarations lie on
        // both sides of entries that must stay in order.
        if (i == 20)
            text += "  $hover:\n    width: 20\n  height: 5\n";
    }
    const UIWidgetPtr list = g_ui.loadUIFromString(text, root);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getChildCount(), 40);
    // Indexes start at 1: row0 is child 1, so row20 is child 21.
    EXPECT_EQ(list->getChildByIndex(21)->getId(), "row20");
    EXPECT_EQ(tagsOf(list->getStyle()), "__class=UINote id=list width=10 $hover height=5");

    // The first two children are made, Missing is no style and fails, and the last is never tried.
    const std::string failing = "UINote\n  id: broken\n  UINote\n    id: one\n  UINote\n    id: two\n"
                                "  Missing\n    id: bad\n  UINote\n    id: after\n";
    EXPECT_EQ(g_ui.loadUIFromString(failing, root), nullptr);
    // The load returned null, yet the half-built widget is still under root. Whoever loads a
    // layout that fails may find such remains there.
    const UIWidgetPtr broken = root->getChildById("broken");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->getChildCount(), 2);
    // The declarations of one and two are gone; the failing one and the one after it remain.
    EXPECT_EQ(tagsOf(broken->getStyle()), "__class=UINote id=broken Missing UINote");
}

TEST_F(UIStyles, StylesThatHoldThemselvesFailInsteadOfRecursing)
{
    // A widget repeats the child declarations of its style: a style holding a widget of itself,
    // directly or through another style, made widgets until the stack overflowed.
    g_ui.importStyleFromLUML(node("Self < UINote\n  Self\n    id: again\n"));
    // Pong is not declared yet, and the import still succeeds: child declarations are resolved
    // when a widget is made, unlike a base, which must exist already.
    g_ui.importStyleFromLUML(node("Ping < UINote\n  Pong\n"));
    g_ui.importStyleFromLUML(node("Pong < UINote\n  Ping\n"));
    // Reaches the cycle in three ways: directly, through a second style, and from a child of an
    // ordinary widget.
    for (const std::string text : {"Self\n", "Ping\n", "UINote\n  Pong\n"}) {
        g_logger.clearHistory();
        EXPECT_EQ(g_ui.loadUIFromString(text, root), nullptr) << text;
        EXPECT_TRUE(logged("widgets nest deeper than 64")) << text;
        // A failed load leaves its partial tree behind; this clears it before the next text.
        while (root->getChildCount() > 0)
            root->getLastChild()->destroy();
    }

    // A deep tree that ends is made whole, up to the bound.
    const auto nested = [](int depth) {
        // Each level is indented two spaces more than the one before, so a depth of 3 gives
        // indents of 0, 2 and 4, each line the child of the last.
        std::string text;
        for (int level = 0; level < depth; ++level)
            text += std::string(size_t(level) * 2, ' ') + "UINote\n";
        return text;
    };
    const UIWidgetPtr deep = g_ui.loadUIFromString(nested(UIManager::kMaxWidgetDepth), root);
    ASSERT_TRUE(deep);
    // Counting starts at 1 for the topmost loaded widget. The parent it is loaded into does not
    // count towards the bound.
    int depth = 1;
    for (UIWidgetPtr w = deep; w->getChildCount() > 0; w = w->getFirstChild())
        ++depth;
    EXPECT_EQ(depth, UIManager::kMaxWidgetDepth);
    EXPECT_EQ(g_ui.loadUIFromString(nested(UIManager::kMaxWidgetDepth + 1), root), nullptr);
}

TEST_F(UIStyles, LayoutFilesWithVariantsAndFailures)
{
    // A line with "<" declares a style, and one without it is the main widget. A file may mix them
    // but hold only one main widget.
    write("game/inventory.luui", "Slot < UINote\n  x: 1\nUINote\n  id: base\n");
    write("game/inventory.desktop.luui", "UINote\n  id: fordesktop\n");
    write("game/inventory.linux.luui", "Slot < Slot\n  y: 2\n");
    // The path has no extension. The main widget of the desktop variant takes the place of the
    // plain file's, while the linux variant only extends Slot.
    const UIWidgetPtr w = g_ui.loadUI("/game/inventory", root);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->getId(), "fordesktop") << "the system variant has no main widget";
    EXPECT_TRUE(g_ui.getStyle("Slot")->get("y"));
    EXPECT_TRUE(logged("Found device style 'desktop' for '/game/inventory'"));
    EXPECT_TRUE(logged("Found os style 'linux' for '/game/inventory'"));

    write("game/two.luui", "Early < UIWidget\n  x: 1\nUINote\n  id: one\nUINote\n  id: two\n");
    EXPECT_EQ(g_ui.loadUI("/game/two", root), nullptr);
    EXPECT_TRUE(logged("Failed to load UI from '/game/two': cannot have multiple main widgets in luui files"));
    // The style declared ahead of the error stays registered.
    EXPECT_TRUE(g_ui.getStyle("Early"));

    write("game/broken.luui", "UINote\n  id: kept\n");
    write("game/broken.linux.luui", "Nope < Missing\n");
    // A variant that fails to load does not fail the layout: the widget of the plain file is still
    // returned.
    ASSERT_TRUE(g_ui.loadUI("/game/broken", root));
    EXPECT_TRUE(logged("No os ui found for '/game/broken'")) << "an existing variant that fails is an error";

    EXPECT_EQ(g_ui.loadUIFromString("Undefined\n", root), nullptr);
    EXPECT_TRUE(logged("Failed to load UI from string: 'Undefined' is not a defined style"));
    EXPECT_EQ(g_ui.createWidget("Plain", root), nullptr);
    EXPECT_TRUE(logged("Failed to create widget from style 'Plain': 'Plain' is not a defined style"));
}

// An anchor to an id that no sibling has is warned of once, with its file and line, when the
// file's widgets are made; anchors to siblings declared later, to the parent, "prev" and
// "next" are not.
TEST_F(UIStyles, AnchorsToNoSiblingAreWarnedOfWithTheirLine)
{
    write("game/window.luui", "Row < UIWidget\n"                // 1
                              "  size: 10 10\n"                 // 2
                              "  anchors.top: header.bottom\n"  // 3
                              "UIWidget\n"                      // 4
                              "  id: window\n"                  // 5
                              "  UIWidget\n"                    // 6
                              "    id: status\n"                // 7
                              "    anchors.left: later.right\n" // 8
                              "    anchors.top: prev.bottom\n"  // 9
                              "  UIWidget\n"                    // 10
                              "    id: later\n"                 // 11
                              "    anchors.fill: parent\n"      // 12
                              "  UIWidget\n"                    // 13
                              "    id: lost\n"                  // 14
                              "    anchors.bottom: sttus.top\n" // 15
                              "    anchors.centerIn: nowhere\n" // 16
                              "  UIWidget\n"                    // 17
                              "    id: rows\n"                  // 18
                              "    Row\n"                       // 19
                              "    Row\n");                     // 20
    ASSERT_TRUE(g_ui.loadUI("/game/window", root));
    // Counts the matching messages logged as warnings, so each check fixes how often a warning
    // appears and not merely that it does.
    const auto warned = [](const std::string& text) { return loghistory::loggedAt(Fw::LogWarning, text); };
    EXPECT_EQ(warned("/game/window.luui:15: anchor 'anchors.bottom: sttus.top' of widget 'lost' hooks nothing: "
                     "no sibling has the id 'sttus'"),
              1);
    EXPECT_EQ(warned("/game/window.luui:16: anchor 'anchors.centerIn: nowhere' of widget 'lost'"), 1);
    // Row is used twice and no sibling is called header, yet the anchor written once in the style
    // is reported once.
    EXPECT_EQ(warned("/game/window.luui:3: anchor 'anchors.top: header.bottom'"), 1) << "a style: once a load";
    // The three are header, sttus and nowhere. The anchor to later stays quiet although that
    // sibling is declared afterwards, and so does prev on the first child, which has no sibling
    // before it.
    EXPECT_EQ(warned("hooks nothing"), 3);

    g_logger.clearHistory();
    ASSERT_TRUE(g_ui.loadUI("/game/window", root));
    EXPECT_EQ(warned("hooks nothing"), 3) << "each load warns again";
}

TEST_F(UIStyles, LayoutsFromTheDownloadStoreRunNoLua)
{
    // The same text from the work directory and from the download store: only the first may
    // run its "!" key.
    const std::string text = "UINote\n  !id: (function() ran = (ran or 0) + 1 return 'evaluated' end)()\n";
    write("game/own.luui", text);
    const auto store = std::make_shared<const std::string>(text);
    // Stands in for the download store. It is asked for the name without the /downloads/ part and
    // returns null for anything else.
    g_resources.hooks().downloadLookup = [store](const std::string& name) -> DownloadedFilePtr {
        return name == "web.luui" ? store : nullptr;
    };

    const UIWidgetPtr own = g_ui.loadUI("/game/own", root);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getId(), "evaluated");

    const UIWidgetPtr fetched = g_ui.loadUI("/downloads/web.luui", root);
    ASSERT_TRUE(fetched) << "the layout itself still loads";
    // The key was skipped and logged instead of being run, so the id is not the value its function
    // returns.
    EXPECT_NE(fetched->getId(), "evaluated");
    EXPECT_TRUE(logged("style key '!id' of widget"));
    // The function counts its own calls: 1 means that only the layout from the work directory ran
    // it.
    EXPECT_EQ(eval<int>("ran"), 1);
    // The resource manager is global, so a hook left in place would still be there for later
    // tests.
    g_resources.hooks().downloadLookup = nullptr;
}

TEST_F(UIStyles, ClearStylesForgetsStylesAndVariables)
{
    write("styles/vars.luui", "&accent: red\nV < UIWidget\n  color: &accent\n");
    ASSERT_TRUE(g_ui.importStyle("/styles/vars", false));
    // The variable is stored without the "&" that marks it in the text.
    EXPECT_EQ(g_ui.getGlobalVariables().count("accent"), 1u);
    g_ui.clearStyles();
    EXPECT_EQ(g_ui.getStyle("V"), nullptr);
    EXPECT_TRUE(g_ui.getGlobalVariables().empty());
}

TEST_F(UIStyles, LeakCheckReportsWidgetsStillHeldOnce)
{
    g_modules.enableAutoReload();
    auto held = make(root, "held");
    make(root, "dropped");
    // Drops the Lua global before the widget is destroyed. With no pointer kept in the test
    // either, nothing here holds it, so it must not be reported.
    run("dropped = nil");
    root->getChildById("dropped")->destroy();
    held->destroy();
    // The clock is set by hand, so the delayed check is reached without waiting.
    setMillis(12000);
    poll();
    setMillis(12010);
    poll();
    EXPECT_EQ(loggedCount("Widget 'held' destroyed but still have 2 reference(s) left"), 1)
        << "the test's pointer and the Lua global";
    EXPECT_FALSE(logged("Widget 'dropped'"));
    setMillis(14000);
    poll();
    EXPECT_EQ(loggedCount("Widget 'held' destroyed"), 1) << "reported once";

    g_ui.terminate(); // destroys the root, which the test still holds
    setMillis(16000);
    poll();
    setMillis(16010);
    poll();
    EXPECT_FALSE(logged("Widget 'root'"));
    g_modules.clear();
    // Starts the manager again after the terminate above, so the fixture's tear-down finds it
    // initialised.
    g_ui.init();
}

} // namespace

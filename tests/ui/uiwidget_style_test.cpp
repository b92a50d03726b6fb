// Widget states and the style cascade: state blocks, restoring base values, index states,
// evaluated attributes and their refusal on nodes of outside origin, deferred restyles.

#include <functional>

#include "luml/lumldocument.h"
#include "uitestenv.h"

namespace {

// Exercises how a widget's state style follows its states. A test makes a widget under root, gives
// it a style parsed from LUML text, changes a state and reads the node that getStateStyle returns.
// State setters restyle at once in these tests, so their results are read straight after the call;
// index states and changes made while a style is being applied are read after a poll. Refused or
// failing input is recognised by its log line, together with a check that the widget kept what it
// had.
class WidgetStyle : public UITest
{
protected:
    // A style node parsed from LUML text (the first root node).
    static LUMLNodePtr node(const std::string& text) { return LUMLDocument::parseString(text)->children().front(); }
    // The value the last state restyle gave the attribute, or "" when it gave none.
    static std::string stateValue(const UIWidgetPtr& w, const std::string& key)
    {
        // Both pointers may be null: the widget may have no state style, and the style may lack
        // the key. All three cases, an empty value included, read as "", so a test that must tell
        // them apart also looks at getStateStyle or hasChildren.
        const LUMLNodePtr n = w->getStateStyle() ? w->getStateStyle()->get(key) : nullptr;
        return n ? n->value() : std::string();
    }
};

// The states are set before the style, so it is setStyleFromNode itself that has to weigh the
// blocks against them. A block that fails leaves "" and not the base's white: no block has
// overridden the colour yet, so there is nothing to restore.
TEST_F(WidgetStyle, StateBlocksMatchAllTheirConditions)
{
    struct Case
    {
        std::string block;
        uint32_t states; // checked 32, on 64, the others set through the widget
        bool matches;
    };
    // Conditions are joined by "and": "$on checked" fails with 64 alone and matches with 96 = 64 +
    // 32. A bare "$" has no condition to fail. An unknown name counts as a state the widget lacks,
    // so "$glowing" fails and "$!glowing" matches. The last row shows that letter case and extra
    // spaces make no difference.
    const std::vector<Case> cases = {
        {"$on", 64, true},
        {"$on", 0, false},
        {"$!on", 0, true},
        {"$!on", 64, false},
        {"$", 0, true},
        {"$glowing", 64, false},
        {"$!glowing", 0, true},
        {"$on checked", 64, false},
        {"$on checked", 96, true},
        {"$ON  !Checked", 64, true},
    };
    for (const Case& c : cases) {
        auto w = make(root, "w");
        w->setOn((c.states & 64) != 0);
        w->setChecked((c.states & 32) != 0);
        // The block goes in at the same indentation as the base colour and its own colour one
        // level deeper, which makes it a child of S instead of a value.
        w->setStyleFromNode(node("S\n  color: white\n  " + c.block + "\n    color: red\n"));
        EXPECT_EQ(stateValue(w, "color"), c.matches ? "red" : "") << c.block << " states " << c.states;
        w->destroy();
    }
}

// With on set, both blocks match and are merged key by key: the colour comes from the second,
// while the text, which only the first sets, survives. With on cleared, each overridden key takes
// the base value if there is one, hence white for the colour and nothing for the text.
TEST_F(WidgetStyle, BaseValuesComeBackOnlyWhenTheBaseSetsThem)
{
    auto w = make(root, "w");
    w->setStyleFromNode(node("S\n  color: white\n  $on\n    color: red\n    text: x\n  $on\n    color: blue\n"));
    w->setOn(true);
    EXPECT_EQ(stateValue(w, "color"), "blue") << "the later block wins";
    EXPECT_EQ(stateValue(w, "text"), "x");
    w->setOn(false);
    EXPECT_EQ(stateValue(w, "color"), "white");
    EXPECT_EQ(stateValue(w, "text"), "") << "no base value to restore";
}

// Focus moving between siblings restyles a widget whose style has a focus block, both ways and
// again; where nothing applies the state style is an empty node, never none.
TEST_F(WidgetStyle, FocusRestylesBothWaysAndNothingLeavesAnEmptyNode)
{
    struct Case
    {
        const char* style;
        const char* styled;  // the state style's colour once styled while focused ("" none)
        const char* focused; // when the focus came back
        const char* away;    // while a sibling has the focus
    };
    // A value is restored only after a block has overridden it. In the third row the block does
    // not match while w is focused, so the first reading is ""; once the focus has gone away (red)
    // and returned, the reading is white. The last two rows have no focus condition and stay empty
    // throughout.
    const Case cases[] = {
        {"S\n  color: white\n  $focus\n    color: red\n", "red", "red", "white"},
        {"S\n  $focus\n    color: red\n", "red", "red", ""},
        {"S\n  color: white\n  $!focus\n    color: red\n", "", "white", "red"},
        {"S\n  $!focus\n    color: red\n", "", "", "red"},
        {"S\n  color: white\n  $focus !disabled\n    color: red\n", "red", "red", "white"},
        {"S\n  color: white\n", "", "", ""},
        {"S\n  color: white\n  $on\n    color: red\n", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        auto p = make(root, "p");
        auto other = make(p, "other");
        auto w = make(p, "w");
        // An ASSERT failing in here leaves only the lambda, and the later steps still run. For an
        // expected "" the node must exist and have no children, which stateValue alone could not
        // show.
        const auto check = [&](bool focused, const char* expected, const char* when) {
            ASSERT_EQ(w->isFocused(), focused) << when;
            ASSERT_TRUE(w->getStateStyle()) << when;
            EXPECT_EQ(stateValue(w, "color"), expected) << when;
            if (!*expected) {
                EXPECT_FALSE(w->getStateStyle()->hasChildren()) << when;
            }
        };
        // Focusing w before it has the style makes the first check see the block matched by the
        // styling, not by a focus change.
        p->focusChild(w, Fw::OtherFocusReason);
        w->setStyleFromNode(node(c.style));
        check(true, c.styled, "styled while focused");
        p->focusChild(other, Fw::OtherFocusReason);
        check(false, c.away, "focus moved away");
        p->focusChild(w, Fw::OtherFocusReason);
        check(true, c.focused, "focus came back");
        p->focusChild(other, Fw::OtherFocusReason);
        check(false, c.away, "focus moved away again");
        p->destroy();
    }
}

// A state style outlives the block that made it only as far as the base gives values back:
// after the last block is gone it restores what the new base sets, and empties when the base
// sets nothing. The empty node a caller holds stays the caller's.
TEST_F(WidgetStyle, StateStyleAfterTheLastBlockWentAway)
{
    auto w = make(root, "w");
    w->setStyleFromNode(node("S\n  color: white\n  $on\n    color: red\n"));
    w->setOn(true);
    EXPECT_EQ(stateValue(w, "color"), "red");
    // T has no state blocks and on is still set. The colour was red from the old block, so the
    // restyle has to put back the new base's blue, not the white of the style that is gone.
    w->setStyleFromNode(node("T\n  color: blue\n"));
    EXPECT_EQ(stateValue(w, "color"), "blue") << "the new base's value comes back";
    w->setOn(false);
    EXPECT_EQ(stateValue(w, "color"), "blue") << "and keeps coming back while it is there";

    w->setStyleFromNode(node("U\n  $on\n    color: red\n"));
    w->setOn(true);
    EXPECT_EQ(stateValue(w, "color"), "red");
    // V sets no colour, so the red can't be replaced by a base value and must simply disappear
    // from the state style.
    w->setStyleFromNode(node("V\n  text: a\n"));
    ASSERT_TRUE(w->getStateStyle());
    EXPECT_FALSE(w->getStateStyle()->hasChildren()) << "no base value: empty";

    const LUMLNodePtr held = w->getStateStyle();
    w->setOn(false);
    ASSERT_TRUE(w->getStateStyle());
    // Writing into the node obtained earlier must not leak into the widget: if the two were still
    // the same node, the colour added here would appear in its state style.
    held->addChild(LUMLNode::create("color", "red"));
    EXPECT_FALSE(w->getStateStyle()->hasChildren()) << "the widget's state style is not the held node";
    w->setOn(true);
    EXPECT_EQ(stateValue(w, "color"), "");
    EXPECT_FALSE(w->getStateStyle()->hasChildren());
}

TEST_F(WidgetStyle, HoverNotDisabledFollowsTheManagerAndTheTree)
{
    auto p = make(root, "p", Rect(0, 0, 100, 100));
    auto w = make(p, "w", Rect(10, 10, 20, 20));
    w->setStyleFromNode(node("S\n  $hover !disabled\n    color: red\n"));
    // The point lies inside w, which covers 10 to 29 on both axes. The mouse does not move again,
    // so the later changes come only from p being disabled and enabled, a state w inherits.
    moveTo(Point(15, 15));
    EXPECT_TRUE(w->isHovered());
    EXPECT_EQ(stateValue(w, "color"), "red");
    p->setEnabled(false);
    EXPECT_TRUE(w->isDisabled());
    EXPECT_EQ(stateValue(w, "color"), "");
    p->setEnabled(true);
    EXPECT_EQ(stateValue(w, "color"), "red");
}

TEST_F(WidgetStyle, IndexStates)
{
    auto alone = make(nullptr, "alone");
    // Without a parent there is no position to compare, and the widget counts as middle, neither
    // first nor last.
    alone->updateStates();
    EXPECT_TRUE(alone->isMiddle());
    EXPECT_FALSE(alone->isFirst() || alone->isLast());

    auto p = make(root, "p");
    std::vector<UIWidgetPtr> kids;
    for (int i = 1; i <= 5; ++i)
        kids.push_back(make(p, "k" + std::to_string(i)));
    poll();
    // Alternate marks the odd positions, counted from 1: children 1, 3 and 5.
    const std::string expected[] = {"first alternate", "middle", "middle alternate", "middle", "last alternate"};
    for (size_t i = 0; i < kids.size(); ++i) {
        std::string s;
        if (kids[i]->isFirst())
            s += "first ";
        if (kids[i]->isMiddle())
            s += "middle ";
        if (kids[i]->isLast())
            s += "last ";
        if (kids[i]->isAlternate())
            s += "alternate ";
        if (!s.empty())
            s.pop_back();
        EXPECT_EQ(s, expected[i]) << "child " << i + 1;
    }
    // k2 moves from position 2 to 1 and so becomes both first and alternate, without any change of
    // its own.
    p->removeChild(kids[0]);
    poll();
    EXPECT_TRUE(kids[1]->isFirst() && kids[1]->isAlternate());
}

TEST_F(WidgetStyle, CheckedRaisesOnceOnAndSilent)
{
    auto w = make(root, "w");
    run("changes = 0 w.onCheckChange = function() changes = changes + 1 end");
    w->setChecked(true);
    w->setChecked(true);
    // On is a different state, so it must not reach the onCheckChange handler; the repeated
    // setChecked(true) changes nothing and is silent too.
    w->setOn(true);
    EXPECT_EQ(eval<int>("changes"), 1);
}

// Each boolean event carries the new state, once per change, with the widget first.
TEST_F(WidgetStyle, BooleanEventsCarryTheNewStateOncePerChange)
{
    struct Case
    {
        const char* event;
        std::function<void(UIWidget&)> set, unset;
        const char* raised;
    };
    const Case cases[] = {
        {"onCheckChange", [](UIWidget& w) { w.setChecked(true); }, [](UIWidget& w) { w.setChecked(false); },
         "w true, w false"},
        {"onEnabled", [](UIWidget& w) { w.setEnabled(false); }, [](UIWidget& w) { w.setEnabled(true); },
         "w false, w true"},
        {"onVisibilityChange", [](UIWidget& w) { w.hide(); }, [](UIWidget& w) { w.show(); }, "w false, w true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        auto w = make(root, "w");
        // The handler writes down self's id next to the value, so an entry such as "w true" proves
        // both the order of the arguments and the new state.
        run(std::string("heard = {} w.") + c.event +
            " = function(self, value) heard[#heard + 1] = self:getId() .. ' ' .. tostring(value) end");
        // Each setter runs twice; a second event from the repeated call would add an entry to the
        // list.
        c.set(*w);
        c.set(*w);
        c.unset(*w);
        c.unset(*w);
        EXPECT_EQ(eval<std::string>("table.concat(heard, ', ')"), c.raised);
        w->destroy();
    }
}

TEST_F(WidgetStyle, EvaluatedAttributesRunOnceAndNeverFromOutsideText)
{
    auto w = make(root, "w");
    const LUMLNodePtr own = node("S\n  !text: 1 + 1\n");
    // Applying the style rewrites the node it is given: "!text" is evaluated, and its result is
    // stored as "text" in its place. A later application of the same node would find the plain
    // value 2 and run nothing.
    w->applyStyle(own);
    ASSERT_TRUE(own->get("text"));
    EXPECT_EQ(own->get("text")->value(), "2");
    EXPECT_FALSE(own->get("!text"));

    const LUMLNodePtr outside = node("S\n  !text: (function() ran = true return 1 end)()\n  id: fromweb\n");
    outside->markFromOutside();
    const LUMLNodePtr merged = LUMLNode::create("T");
    // T itself was never marked. The mark has to travel with the attributes through both the clone
    // and the merge, or the script would run under T's name.
    merged->merge(*outside->clone());
    w->applyStyle(merged);
    EXPECT_TRUE(logged("style key '!text' of widget"));
    EXPECT_EQ(w->getId(), "fromweb") << "the other keys still apply";
    EXPECT_TRUE(merged->get("!text")) << "left as it was";
    EXPECT_TRUE(eval<bool>("ran == nil"));
}

TEST_F(WidgetStyle, FailingAttributeIsLoggedAndFirstStyleStays)
{
    auto w = make(root, "w");
    // The expression is an unclosed parenthesis, which Lua can't compile. The error ends in the
    // log instead of reaching the caller, and the widget still counts as never styled.
    w->applyStyle(node("S\n  !text: (\n"));
    EXPECT_TRUE(logged("failed to apply style to widget 'w'"));
    EXPECT_TRUE(w->isFirstOnStyle());
    w->applyStyle(LUMLNode::create("Empty"));
    EXPECT_TRUE(w->isFirstOnStyle()) << "a node without children applies nothing";
}

TEST_F(WidgetStyle, StateChangesInsideAnApplicationRestyleOnceAfterIt)
{
    auto w = make(root, "w");
    w->setStyleFromNode(node("S\n  color: white\n  $on\n    color: red\n  $checked\n    color: blue\n"));
    // Installed after setStyleFromNode, so that earlier styling is not counted. The test on
    // applied keeps the restyle, which calls this handler again, from setting the states a second
    // time.
    run(R"(applied = 0 w.onStyleApply = function(self, name)
  applied = applied + 1
  if applied == 1 then self:setOn(true) self:setChecked(true) end
end)");
    w->applyStyle(node("X\n  text: a\n"));
    EXPECT_EQ(eval<int>("applied"), 1) << "no restyle nested inside the application";
    EXPECT_EQ(stateValue(w, "color"), "");
    poll();
    EXPECT_EQ(eval<int>("applied"), 2) << "one restyle at the end of the poll";
    // Both blocks match by now, and the checked one stands later in the style.
    EXPECT_EQ(stateValue(w, "color"), "blue");
}

TEST_F(WidgetStyle, SetStyleByNameCopiesAndUnknownNamesChangeNothing)
{
    g_ui.importStyleFromLUML(node("Panel < UIWidget\n  color: green\n"));
    auto w = make(root, "w");
    w->setStyle("Panel");
    EXPECT_EQ(w->getStyleName(), "Panel");
    // The widget must own its copy: applying a style can rewrite the node, as evaluated attributes
    // do, and a shared node would carry that into the definition of Panel.
    EXPECT_NE(w->getStyle(), g_ui.getStyle("Panel"));
    w->setStyle("Nope");
    EXPECT_TRUE(logged("unable to retrieve style 'Nope': not a defined style"));
    EXPECT_EQ(w->getStyleName(), "Panel");
}

} // namespace

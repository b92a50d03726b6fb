// The widget's property word: the Lua notification a caller may ask for when a bit changes.

#include <tuple>

#include "uitestenv.h"

namespace {

class WidgetProps : public UITest
{};

TEST_F(WidgetProps, PropertyChangeIsRaisedOnlyWhenAskedForAndTheBitsChange)
{
    const UIWidgetPtr w = make(root, "w");
    run("seen = {}\n"
        "function w.onPropertyChange(self, flag, new, old)\n"
        "  seen[#seen + 1] = string.format('%d %s %s %s', flag, tostring(new), tostring(old),\n"
        "                                  tostring(self:isDraggable()))\n"
        "end");

    // {value, raise event, line expected (empty: none), bit afterwards}
    const std::vector<std::tuple<bool, bool, std::string, bool>> steps = {
        {true, true, "512 true false false", true}, // raised before the bit is set
        {true, true, "", true},                     // no change, no event
        {false, false, "", false},                  // not asked for
        {false, true, "", false},
        {true, false, "", true},
        {false, true, "512 false true true", false}, // cleared, handler still sees it set
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const auto& [value, raise, line, after] = steps[i];
        run("seen = {}");
        w->setProp(WidgetProp::Draggable, value, raise);
        EXPECT_EQ(eval<int>("#seen"), line.empty() ? 0 : 1) << "step " << i;
        if (!line.empty()) {
            EXPECT_EQ(eval<std::string>("seen[1]"), line) << "step " << i;
        }
        EXPECT_EQ(w->isDraggable(), after) << "step " << i;
    }

    // A bit above the low 32 goes out as its low 32 bits: 0 for a bit of the upper half.
    run("seen = {}");
    w->setProp(1ull << 40, true, true);
    EXPECT_EQ(eval<std::string>("seen[1]"), "0 true false false");
    EXPECT_TRUE(w->hasProp(1ull << 40));
}

} // namespace

#pragma once

// Shared names of the widget toolkit: pointer and list types, widget states, focus values.

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class UIWidget;
class UILayout;
class UIAnchorLayout;
class UIManager;
class HtmlNode; // the HTML engine's node (web/html/htmlnode.h), one floor below

using HtmlNodePtr = std::shared_ptr<HtmlNode>;

using UIWidgetPtr = std::shared_ptr<UIWidget>;
using UIWidgetWeakPtr = std::weak_ptr<UIWidget>;
using UILayoutPtr = std::shared_ptr<UILayout>;
using UIAnchorLayoutPtr = std::shared_ptr<UIAnchorLayout>;
// Widgets in order; the mouse propagation fills one deepest widget first. A vector: a deque
// allocated more than half a kilobyte for every widget, also one with no children.
using UIWidgetList = std::vector<UIWidgetPtr>;

namespace Fw {

enum WidgetState : int32_t
{
    InvalidState = -1,
    DefaultState = 0,
    ActiveState = 1,
    FocusState = 2,
    HoverState = 4,
    PressedState = 8,
    DisabledState = 16,
    CheckedState = 32,
    OnState = 64,
    FirstState = 128,
    MiddleState = 256,
    LastState = 512,
    AlternateState = 1024,
    DraggingState = 2048,
    HiddenState = 4096,
    MobileState = 8192,
    LastWidgetState = 16384
};

enum FocusReason : uint8_t
{
    MouseFocusReason = 0,
    KeyboardFocusReason = 1,
    ActiveFocusReason = 2,
    OtherFocusReason = 2
};

enum AutoFocusPolicy : uint8_t
{
    AutoFocusNone = 0,
    AutoFocusFirst = 1,
    AutoFocusLast = 2
};

// Listener bits of a widget for the events of its text spans.
enum WidgetEvents : uint8_t
{
    NoWidgetEvents = 0,
    TextClickEvent = 1,
    TextHoverEvent = 2
};

// Sound kinds of a widget's sound table.
enum WidgetSound : int
{
    ClickSound = 1,
    DisplaySound = 2
};

} // namespace Fw

// The widget's 64-bit property word.
namespace WidgetProp {
constexpr uint64_t TextWrap = 1ull << 0;
constexpr uint64_t TextVerticalAutoResize = 1ull << 1;
constexpr uint64_t TextHorizontalAutoResize = 1ull << 2;
constexpr uint64_t TextUpperCase = 1ull << 3;
constexpr uint64_t Enabled = 1ull << 4;
constexpr uint64_t Visible = 1ull << 5;
constexpr uint64_t Focusable = 1ull << 6;
constexpr uint64_t FixedSize = 1ull << 7;
constexpr uint64_t Phantom = 1ull << 8;
constexpr uint64_t Draggable = 1ull << 9;
constexpr uint64_t Destroyed = 1ull << 10;
constexpr uint64_t Clipping = 1ull << 11;
constexpr uint64_t CustomId = 1ull << 12;
constexpr uint64_t UpdateEventScheduled = 1ull << 13;
constexpr uint64_t UpdateMoveScheduled = 1ull << 14;
constexpr uint64_t UpdatingStyle = 1ull << 15;
constexpr uint64_t UpdateStyleScheduled = 1ull << 16;
constexpr uint64_t FirstOnStyle = 1ull << 17;
constexpr uint64_t ImageBordered = 1ull << 18;
constexpr uint64_t ImageFixedRatio = 1ull << 19;
constexpr uint64_t ImageRepeated = 1ull << 20;
constexpr uint64_t ImageSmooth = 1ull << 21;
constexpr uint64_t ImageAutoResize = 1ull << 22;
constexpr uint64_t ImageIndividualAnimation = 1ull << 23;
constexpr uint64_t UpdateChildrenIndexStates = 1ull << 24;
constexpr uint64_t DisableUpdateTemporarily = 1ull << 25;
// Pending reasons of the deferred HTML update: flow placement and size update.
constexpr uint64_t HtmlFlowUpdate = 1ull << 26;
constexpr uint64_t HtmlSizeUpdate = 1ull << 27;
} // namespace WidgetProp

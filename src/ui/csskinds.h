#pragma once

// The kinds of CSS values a widget built from HTML keeps (display, position, float, clear, the
// unit of a length) and the classes the HTML layouts sort them into. Each class is defined
// here once. The numbers are the codes scripts see (UIWidget::getDisplay and setDisplay take
// and give them as integers), so they never change. Pure values; any thread.

#include <cstdint>

enum class DisplayType : uint8_t
{
    None = 0,
    Block = 1,
    Inline = 2,
    InlineBlock = 3,
    Flex = 4,
    InlineFlex = 5,
    Grid = 6,
    InlineGrid = 7,
    Table = 8,
    TableRowGroup = 9,
    TableHeaderGroup = 10,
    TableFooterGroup = 11,
    TableRow = 12,
    TableCell = 13,
    TableColumnGroup = 14,
    TableColumn = 15,
    TableCaption = 16,
    ListItem = 17,
    RunIn = 18,
    Contents = 19,
    Initial = 20,
    Inherit = 21
};

enum class PositionType : uint8_t
{
    Static = 0,
    Absolute = 1,
    Relative = 2
};

enum class FloatType : uint8_t
{
    None = 0,
    Left = 1,
    Right = 2,
    InlineStart = 3,
    InlineEnd = 4
};

enum class ClearType : uint8_t
{
    None = 0,
    Left = 1,
    Right = 2,
    Both = 3,
    InlineStart = 4,
    InlineEnd = 5
};

// An em length counts as that many pixels (no font factor).
enum class LengthUnit : uint8_t
{
    Auto = 0,
    FitContent = 1,
    Px = 2,
    Em = 3,
    Percent = 4
};

// ---- display classes

constexpr bool isFlexDisplay(DisplayType d) { return d == DisplayType::Flex || d == DisplayType::InlineFlex; }

// Inline-level: flows on lines beside its inline siblings.
constexpr bool isInlineLevel(DisplayType d)
{
    return d == DisplayType::Inline || d == DisplayType::InlineBlock || d == DisplayType::InlineFlex ||
           d == DisplayType::InlineGrid;
}

// "Inline" in the anchor rules: inline or inline-block only.
constexpr bool isInlineBox(DisplayType d) { return d == DisplayType::Inline || d == DisplayType::InlineBlock; }

// Block-level for the auto width rule: an auto width fills the parent.
constexpr bool isAutoWidthBlock(DisplayType d)
{
    return d == DisplayType::Block || d == DisplayType::Flex || d == DisplayType::Grid || d == DisplayType::ListItem;
}

// Row groups: row-group, header-group, footer-group.
constexpr bool isRowGroup(DisplayType d)
{
    return d >= DisplayType::TableRowGroup && d <= DisplayType::TableFooterGroup;
}

// The parts of a table, from row-group to caption; the table itself is not one.
constexpr bool isTablePart(DisplayType d) { return d >= DisplayType::TableRowGroup && d <= DisplayType::TableCaption; }

// A table or one of its parts.
constexpr bool isTableDisplay(DisplayType d) { return d == DisplayType::Table || isTablePart(d); }

// Block-level when content is measured and flowed: stacks below its siblings.
constexpr bool isBlockLevel(DisplayType d)
{
    return d == DisplayType::Block || d == DisplayType::Flex || d == DisplayType::Grid || d == DisplayType::Table ||
           isRowGroup(d) || d == DisplayType::TableRow || d == DisplayType::TableCaption || d == DisplayType::ListItem;
}

// A parent that places its children itself (flex, grid, table, row group, row): a child's
// float counts for nothing there.
constexpr bool ignoresChildFloats(DisplayType parent)
{
    return parent >= DisplayType::Flex && parent <= DisplayType::TableRow;
}

// ---- float and clear

// Inline-start reads as left, inline-end as right.
constexpr FloatType normalizedFloat(FloatType f)
{
    return f == FloatType::InlineStart ? FloatType::Left : f == FloatType::InlineEnd ? FloatType::Right : f;
}

constexpr ClearType normalizedClear(ClearType c)
{
    return c == ClearType::InlineStart ? ClearType::Left : c == ClearType::InlineEnd ? ClearType::Right : c;
}

// ---- length units

// Sized by what the widget holds: auto or fit-content.
constexpr bool isContentUnit(LengthUnit u) { return u == LengthUnit::Auto || u == LengthUnit::FitContent; }

// Sized from the surroundings: by the content or as a share of the parent.
constexpr bool isContextUnit(LengthUnit u) { return isContentUnit(u) || u == LengthUnit::Percent; }

// A fixed number of pixels: px or em.
constexpr bool isPixelUnit(LengthUnit u) { return u == LengthUnit::Px || u == LengthUnit::Em; }

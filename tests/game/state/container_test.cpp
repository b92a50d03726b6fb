// Containers as the server changes them: opening over an open id, adds and removes on full,
// paged and short pages with their event orders, slot positions and the game's lookups.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "game/protocol/protocolerrorlog.h"
#include "game/state/gamesessionenv.h"
#include "support/loghistory.h"

using namespace session;

namespace {

using Strings = std::vector<std::string>;

// Calls the game's container handlers directly and compares the events they raise, the items left
// and the log. Events show objects by the names given to them here and pile up until they are
// cleared, so `open` names its container and then drops the events of the opening; a test then
// sees what its own calls raise. `held` renders the contents with their slots for comparison with
// a literal. Containers stay open in the game between calls, which is why the table tests close id
// 1 after each row.
class ContainerTest : public GameSessionTest
{
protected:
    ItemPtr item(const std::string& text)
    {
        // The items are all created alike, so the name is what tells them apart in events and in
        // `held`.
        auto i = Item::create(100);
        name(i, text);
        return i;
    }
    std::vector<ItemPtr> items(std::initializer_list<const char*> names)
    {
        std::vector<ItemPtr> out;
        for (const char* n : names)
            out.push_back(item(n));
        return out;
    }
    // Opens container `id` as the server does and names it "c<id>".
    ContainerPtr open(uint8_t id, uint8_t capacity, const std::vector<ItemPtr>& contents, bool hasPages, uint16_t size,
                      uint16_t firstIndex = 0)
    {
        // The container can be named only once it exists, so it is fetched back by id after the
        // call. The events of the opening still show it unnamed.
        g_game.processOpenContainer(id, nullptr, "bag", capacity, false, contents, true, hasPages, size, firstIndex);
        const ContainerPtr c = g_game.getContainer(id);
        name(c, "c" + std::to_string(id));
        clearEvents();
        return c;
    }
    // Gives "a@0 b@1 ", with a space after the last item too. The number is the slot stored in the
    // item's own position, not its place in the list, so an item that moved without its position
    // being updated shows up.
    static std::string held(const ContainerPtr& c)
    {
        std::string out;
        for (const ItemPtr& i : c->getItems()) {
            const Position pos = i->getPosition();
            out += objectNames()[i.get()] + "@" + std::to_string(pos.z) + " ";
        }
        return out;
    }
};

TEST_F(ContainerTest, OpeningAnOpenIdReplacesTheContainer)
{
    // Opened without the helper, so that its onOpen event stays in the list checked below.
    g_game.processOpenContainer(2, nullptr, "first", 8, false, {}, true, false, 0, 0);
    const ContainerPtr first = g_game.getContainer(2);
    name(first, "first");
    name(first, "first");
    // The new container is not named yet: its events show as "object".
    g_game.processOpenContainer(2, nullptr, "second", 8, true, items({"a"}), false, false, 1, 0);
    // Both containers are held by pointers here, so they can still be examined after the game has
    // dropped them.
    const ContainerPtr second = g_game.getContainer(2);
    EXPECT_NE(second, first);
    // The new container is announced, with the one it replaces as argument, before the old one
    // reports its close.
    EXPECT_EQ(events(), (Strings{"object.onOpen nil", "object.onOpen first", "first.onClose"}));
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    EXPECT_EQ(second->getName(), "second");
    EXPECT_TRUE(second->hasParent());
    EXPECT_FALSE(second->isUnlocked());

    g_game.processCloseContainer(2);
    EXPECT_FALSE(g_game.getContainer(2));
    EXPECT_TRUE(second->isClosed());
    // A close of an id with nothing open is ignored.
    g_game.processCloseContainer(2);
    // Three events come from the two openings and one from the first close; the second close adds
    // none.
    EXPECT_EQ(events().size(), 4u);
}

TEST_F(ContainerTest, AddsWithTheirEventOrders)
{
    struct Case
    {
        const char* name;
        uint8_t capacity;
        bool hasPages;
        uint16_t size;
        uint16_t firstIndex;
        // The index in the whole container, not in the page: with firstIndex 3, slot 4 is the
        // page's slot 1.
        int slot;
        Strings events;
        std::string held;
        int sizeAfter;
    };
    // A full page gives up its last item before it takes the new one. In the first row c leaves
    // slot 2 and the size goes from 10 to 9, then n enters and the size becomes 11, not 10. An add
    // past the page changes the size alone, and one before the page changes nothing.
    const Case cases[] = {
        {"full paged page, slot 0",
         3,
         true,
         10,
         0,
         0,
         {"c1.onSizeChange 9", "c1.onRemoveItem 2 c", "c1.onSizeChange 11", "c1.onAddItem 0 n"},
         "n@0 a@1 b@2 ",
         11},
        {"just past the page", 3, true, 10, 0, 3, {"c1.onSizeChange 11"}, "a@0 b@1 c@2 ", 11},
        {"page two, slot 4",
         3,
         true,
         10,
         3,
         4,
         {"c1.onSizeChange 9", "c1.onRemoveItem 2 c", "c1.onSizeChange 11", "c1.onAddItem 1 n"},
         "a@0 n@1 b@2 ",
         11},
        {"before the page", 3, true, 10, 3, 2, {}, "a@0 b@1 c@2 ", 10},
        {"unpaged, full",
         3,
         false,
         3,
         0,
         1,
         {"c1.onSizeChange 2", "c1.onRemoveItem 2 c", "c1.onSizeChange 4", "c1.onAddItem 1 n"},
         "a@0 n@1 b@2 ",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ContainerPtr container = open(1, c.capacity, items({"a", "b", "c"}), c.hasPages, c.size, c.firstIndex);
        g_game.processContainerAddItem(1, item("n"), uint16_t(c.slot));
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(held(container), c.held);
        EXPECT_EQ(container->getSize(), c.sizeAfter);
        // Frees the id, so the next row's opening replaces nothing. The close event raised here is
        // dropped by the clearing in `open`.
        g_game.processCloseContainer(1);
    }
}

TEST_F(ContainerTest, AShortPageTakesAnAddBeyondItsItemsLast)
{
    const ContainerPtr container = open(1, 8, items({"a", "b"}), false, 2);
    // The container has room for 8 but holds 2 items, so slot 6 lies past their end. The item is
    // appended, and the event names slot 2, where it landed, not 6.
    g_game.processContainerAddItem(1, item("n"), 6);
    EXPECT_EQ(events(), (Strings{"c1.onSizeChange 3", "c1.onAddItem 2 n"}));
    EXPECT_EQ(held(container), "a@0 b@1 n@2 ");
    EXPECT_FALSE(logged("slot not found"));
}

TEST_F(ContainerTest, RemovesWithTheirEventOrders)
{
    struct Case
    {
        const char* name;
        bool hasPages;
        uint16_t firstIndex;
        // Relative to the page, unlike in the add test: the call below adds firstIndex. With
        // firstIndex 3, -2 becomes slot 1, which is below the page.
        int slot;
        // Whether the server sends along the item that moves up into the page's freed last slot.
        bool lastItem;
        Strings events;
        std::string held;
        int sizeAfter;
        bool error;
    };
    // With a last item, the add is reported before the removal: the size goes from 10 to 11 and
    // then to 9. The add event already names slot 2, where n stands once a is gone. On a paged
    // container a slot past the page lowers the size alone; without pages it is an error and
    // changes nothing.
    const Case cases[] = {
        {"paged with a last item",
         true,
         0,
         0,
         true,
         {"c1.onSizeChange 11", "c1.onAddItem 2 n", "c1.onSizeChange 9", "c1.onRemoveItem 0 a"},
         "b@0 c@1 n@2 ",
         9,
         false},
        {"paged, later page", true, 0, 5, false, {"c1.onSizeChange 9"}, "a@0 b@1 c@2 ", 9, false},
        {"middle slot", false, 0, 1, false, {"c1.onSizeChange 9", "c1.onRemoveItem 1 b"}, "a@0 c@1 ", 9, false},
        {"beyond the items", false, 0, 3, false, {}, "a@0 b@1 c@2 ", 10, true},
        {"below the page", true, 3, -2, false, {}, "a@0 b@1 c@2 ", 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the "slot not found" of an earlier row would count for a later one.
        g_logger.clearHistory();
        const ContainerPtr container = open(1, 3, items({"a", "b", "c"}), c.hasPages, 10, c.firstIndex);
        g_game.processContainerRemoveItem(1, uint16_t(c.firstIndex + c.slot), c.lastItem ? item("n") : nullptr);
        EXPECT_EQ(events(), c.events);
        EXPECT_EQ(held(container), c.held);
        EXPECT_EQ(container->getSize(), c.sizeAfter);
        EXPECT_EQ(logged("slot not found"), c.error);
        g_game.processCloseContainer(1);
    }
}

TEST_F(ContainerTest, UpdatesAndRefusedSlots)
{
    // The page starts at index 4 and holds two items, so the valid slots are 4 and 5.
    const ContainerPtr container = open(1, 8, items({"a", "b"}), true, 2, 4);
    const ItemPtr n = item("n");
    g_game.processContainerUpdateItem(1, 5, n);
    // The event carries the local slot (5 - 4 = 1), then the new item, then the one it replaced.
    EXPECT_EQ(events(), Strings{"c1.onUpdateItem 1 n b"});
    // The container id is stored in y with bit 64 set, here 65, and the slot in z.
    EXPECT_EQ(n->getPosition(), Position(65535, 1 | 64, 1));

    // The nearest slots on either side of the page.
    for (const int slot : {3, 6}) {
        g_logger.clearHistory();
        g_game.processContainerUpdateItem(1, uint16_t(slot), item("x"));
        EXPECT_TRUE(logged("slot not found")) << slot;
    }
    // A negative local slot on add: refused, nothing changes.
    g_logger.clearHistory();
    // Slot 3 on a page that starts at 4 is local slot -1.
    g_game.processContainerAddItem(1, item("x"), 3);
    EXPECT_TRUE(logged("slot not found"));
    EXPECT_EQ(events(), Strings{"c1.onUpdateItem 1 n b"});
    EXPECT_EQ(held(container), "a@0 n@1 ");
    EXPECT_EQ(container->getSize(), 2);

    // An unknown container id is ignored.
    g_game.processContainerAddItem(9, item("x"), 0);
    g_game.processContainerRemoveItem(9, 0, nullptr);
    g_game.processContainerUpdateItem(9, 0, item("x"));
    // Still the one update event from above.
    EXPECT_EQ(events().size(), 1u);
}

// A server naming missing slots again and again gets a bounded number of traced lines per
// window of the clock, whichever operation names them; the first line after the window says how
// many were left out.
TEST_F(ContainerTest, MissingSlotsAreLoggedAtABoundedRate)
{
    // Each round makes two refused calls, 80 in all. The number must stay well above the burst
    // limit, or nothing would be left out.
    constexpr int kRepeats = 40;
    open(1, 8, items({"a", "b"}), false, 2);
    g_logger.clearHistory();
    // The clock stands still during the loop, so the calls all fall into one window.
    for (int i = 0; i < kRepeats; ++i) {
        g_game.processContainerRemoveItem(1, 7, nullptr);
        g_game.processContainerUpdateItem(1, 9, item("x"));
    }
    // Removes and updates share one allowance; with one for each, the count would be higher.
    EXPECT_EQ(loghistory::loggedCount("slot not found"), ProtocolErrorLog::BURST);
    EXPECT_EQ(events(), Strings{});

    // Moves the clock a full window on, so that the next refusal is logged again, with the count
    // of those left out.
    advance(ProtocolErrorLog::WINDOW_MS);
    g_logger.clearHistory();
    g_game.processContainerRemoveItem(1, 7, nullptr);
    EXPECT_EQ(loghistory::loggedCount(
                  fmt::format("slot not found ({} more like it left out)", 2 * kRepeats - ProtocolErrorLog::BURST)),
              1);
}

TEST_F(ContainerTest, SlotPositionsAndLookups)
{
    const ContainerPtr five = open(5, 8, {}, false, 0);
    // 69 is 5 | 64, the container id with its marker bit.
    EXPECT_EQ(five->getSlotPosition(3), Position(65535, 69, 3));
    // The slot is cut to 8 bits: 259 - 256 = 3.
    EXPECT_EQ(five->getSlotPosition(259), Position(65535, 69, 3));
    EXPECT_EQ(five->getId(), 5);
    EXPECT_EQ(five->getCapacity(), 8);
    EXPECT_FALSE(five->getItem(-1));
    EXPECT_FALSE(five->getItem(0));

    const ContainerPtr two = open(2, 8, items({"a", "b", "c", "d"}), false, 4);
    const ItemPtr d = two->getItem(3);
    // Stops here on null, since the lines below dereference the item.
    ASSERT_TRUE(d);
    EXPECT_FALSE(two->getItem(4));
    EXPECT_EQ(d->getPosition(), Position(65535, 0x42, 3));
    EXPECT_EQ(d->getStackPos(), 3);
    EXPECT_EQ(d->getParentContainer(), two);
    EXPECT_EQ(two->getItemsCount(), 4);

    EXPECT_EQ(g_game.getContainers().size(), 2u);
    // The lowest free id is returned, though 2 and 5 are in use. Once 0 is taken as well, the
    // answer is 1.
    EXPECT_EQ(g_game.findEmptyContainerId(), 0);
    open(0, 8, {}, false, 0);
    EXPECT_EQ(g_game.findEmptyContainerId(), 1);
    // Without thing types the items have id 0 and, at client version 0, subtype 1.
    EXPECT_EQ(g_game.findItemInContainers(0, -1, 0), two->getItem(0));
    // Subtype -1 matches whatever the item has, 1 matches exactly, and 0 finds nothing. The match
    // is the first item of container 2, because the other two containers are empty.
    EXPECT_EQ(g_game.findItemInContainers(0, 1, 0), two->getItem(0));
    EXPECT_FALSE(g_game.findItemInContainers(0, 0, 0));
    EXPECT_FALSE(g_game.findItemInContainers(0, -1, 1));
    EXPECT_FALSE(g_game.findItemInContainers(1, -1, 0));
}

} // namespace

// The map's three path searches: findPath (best first under a node budget), findPathAsync
// (auto-walk's greedy search on the worker pool) and findEveryPath (a flood that reports every
// tile reached). findPath and findEveryPath run on the logic-and-draw thread; the worker part
// of findPathAsync reads only its own nodes and copies of minimap tiles.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <queue>

#include <absl/container/flat_hash_map.h>
#include <fmt/format.h>

#include "app/runtime/eventdispatcher.h"
#include "app/runtime/workerpool.h"
#include "game/map/map.h"
#include "game/values/positionformat.h"
#include "game/values/gameconfig.h"

namespace {

// Calls visit(position, diagonal) for the eight neighbours of `p` that lie on the map, row by row.
template<typename Visit>
void forEachNeighbour(const Position& p, Visit&& visit)
{
    // The outer offset is added to x, so the neighbours come column by column from the west, north
    // to south in each. Where costs tie, this order decides which way is found first.
    for (int i = -1; i <= 1; ++i) {
        for (int j = -1; j <= 1; ++j) {
            if (i == 0 && j == 0)
                continue;
            const int64_t nx = int64_t(p.x) + i, ny = int64_t(p.y) + j;
            if (nx < 0 || ny < 0 || nx > 65535 || ny > 65535)
                continue;
            visit(Position(int32_t(nx), int32_t(ny), p.z), i != 0 && j != 0);
        }
    }
}

// The step from one position to a neighbour, by offset (dx + 1) * 3 + (dy + 1).
constexpr Lmr::Direction kStepDirection[9] = {Lmr::NorthWest,        Lmr::West,  Lmr::SouthWest, Lmr::North,
                                              Lmr::InvalidDirection, Lmr::South, Lmr::NorthEast, Lmr::East,
                                              Lmr::SouthEast};

// An offset of dx 1, dy -1 gives index 2 * 3 + 0 = 6, which is NorthEast; two equal positions give
// index 4, InvalidDirection. Positions further apart fall back to getDirectionFromPos.
Lmr::Direction stepDirection(const Position& from, const Position& to)
{
    const int64_t dx = int64_t(to.x) - from.x, dy = int64_t(to.y) - from.y;
    if (dx < -1 || dx > 1 || dy < -1 || dy > 1)
        return getDirectionFromPos(from, to);
    return kStepDirection[(dx + 1) * 3 + (dy + 1)];
}

// Straight-line distance in tiles; the floor is ignored, so callers compare positions of one floor
// or accept that.
double distance(const Position& a, const Position& b)
{
    const double dx = double(int64_t(a.x) - b.x), dy = double(int64_t(a.y) - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

// The open lists: entries carry the node's total cost when pushed; an entry whose node has
// been improved since is stale and skipped when popped (nodes are never re-keyed in the heap).
struct OpenEntry
{
    float cost;
    PathNode* node;
    // std::greater calls this, which turns the priority queue into one that hands out the lowest
    // cost first.
    bool operator>(const OpenEntry& other) const { return cost > other.cost; }
};
using OpenList = std::priority_queue<OpenEntry, std::vector<OpenEntry>, std::greater<OpenEntry>>;

// Returns the cheapest node whose entry is still current, or null when none is left. The exact
// float comparison works because the entry holds a copy of the same value, not one calculated
// again.
PathNode* popFresh(OpenList& open)
{
    while (!open.empty()) {
        const OpenEntry top = open.top();
        open.pop();
        if (top.cost == top.node->totalCost)
            return top.node;
    }
    return nullptr;
}

// Comma-separated integers; false when a part does not read as one.
bool readIntegers(const std::string& text, std::vector<int64_t>& out)
{
    // Cleared first because findEveryPath reuses one vector for several parameters. After a
    // failure it may still hold the parts read before the bad one, so the result must be checked
    // before the numbers are used.
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        char* end = nullptr;
        // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
        // otherwise reject a good number.
        errno = 0;
        const long long value = std::strtoll(part.c_str(), &end, 10);
        // An empty part consumes no characters and fails, so "1,,3" is refused. strtoll itself
        // skips leading blanks and the loop below skips trailing spaces, so " 12 , 7" reads as 12
        // and 7.
        if (end == part.c_str() || errno == ERANGE)
            return false;
        while (*end == ' ')
            ++end;
        if (*end != '\0')
            return false;
        out.push_back(value);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Total cost of a node that has not been reached yet, high enough for the first way found to count
// as an improvement.
constexpr float kUnreached = 10000000.0f;

// A node first reached one step past `from`, at the tile's own cost; an unseen tile starts (or
// goes on with) a run of unseen steps, which the searches limit.
PathNode* addReached(std::deque<PathNode>& storage, const Position& pos, PathNode* from, float cost, bool seen)
{
    // A deque keeps its elements in place when it grows at the end. The table, the open list and
    // the `prev` links all hold plain pointers to nodes, which a growing vector would break.
    PathNode* node = &storage.emplace_back();
    node->cost = cost;
    node->totalCost = kUnreached;
    node->pos = pos;
    node->prev = from;
    node->steps = from->steps + 1;
    // Only marks the node as unseen; improve replaces the 1 with the true length of the run. The
    // node is not open until improve pushes it.
    node->unseenRun = seen ? 0 : 1;
    return node;
}

// A cheaper way to `node` through `from`: it takes the new cost and predecessor, an unseen run
// goes on from `from`'s, and the node is opened again at its new cost.
void improve(PathNode* node, PathNode* from, float totalCost, OpenList& open)
{
    node->totalCost = totalCost;
    node->prev = from;
    node->steps = from->steps + 1;
    // A seen node keeps 0, which ends the run. An unseen node reached from one with a run of 3
    // gets 4.
    if (node->unseenRun != 0)
        node->unseenRun = from->unseenRun + 1;
    open.push({node->totalCost, node});
}

// The start node of the searches that walk the recalled map, costing 1 and open at total cost 0.
PathNode* addStart(std::deque<PathNode>& storage, absl::flat_hash_map<Position, PathNode*>& table, OpenList& open,
                   const Position& start)
{
    PathNode* node = &storage.emplace_back();
    node->cost = 1.0f;
    node->pos = start;
    table[start] = node;
    // The pushed 0 has to match the node's own totalCost, or popFresh would take the entry for a
    // stale one and the search would end before it began.
    open.push({0.0f, node});
    return node;
}

} // namespace

// Expands the node with the lowest cost so far plus straight-line distance to the goal. Near the
// centre it reads the map's tiles, elsewhere the remembered ones. The status stays Unreachable
// unless one of the early tests, the node budget or a found goal changes it.
std::pair<std::vector<Lmr::Direction>, Lmr::PathFindResult> Map::findPath(const Position& start, const Position& goal,
                                                                          int32_t maxComplexity, int32_t flags)
{
    std::pair<std::vector<Lmr::Direction>, Lmr::PathFindResult> result{{}, Lmr::PathFindResultUnreachable};
    if (start == goal) {
        result.second = Lmr::PathFindResultSamePosition;
        return result;
    }
    if (start.z != goal.z) {
        result.second = Lmr::PathFindResultDifferentFloor;
        return result;
    }
    const bool ignoreCreatures = flags & Lmr::PathFindIgnoreCreatures;
    // An unwalkable goal is refused unless unwalkable tiles are allowed.
    const bool anyGoal = flags & Lmr::PathFindAllowNonWalkable;
    // Within the aware area a goal without a tile is refused whatever the flags say. Outside it
    // only a remembered unwalkable mark counts, so a goal that was never seen passes this test.
    if (isAwareOfPosition(goal)) {
        const TilePtr& tile = getTile(goal);
        if (!tile || (!anyGoal && !tile->isWalkable(ignoreCreatures)))
            return result;
    } else if (!anyGoal && (g_map.recallTile(goal).flags & MinimapFlagUnwalkable)) {
        return result;
    }

    // Every neighbour lies on the start's floor: its floor test and perspective shift are the
    // same for all of them, so only the box test is made per tile.
    const bool sameFloorAsCentre = start.z == m_centralPosition.z;
    const bool floorAware = start.z >= getFirstAwareFloor() && start.z <= getLastAwareFloor();
    const int64_t left = int64_t(m_centralPosition.x) - m_awareRange.left,
                  right = int64_t(m_centralPosition.x) + m_awareRange.right,
                  top = int64_t(m_centralPosition.y) - m_awareRange.top,
                  bottom = int64_t(m_centralPosition.y) + m_awareRange.bottom;
    const auto aware = [&](const Position& p) {
        if (!sameFloorAsCentre)
            return isAwareOfPosition(p);
        return floorAware && p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    };

    // Guards the index into m_floors on the next line.
    if (start.z >= m_floors.size())
        return result;
    // Neighbours mostly share a block: the last one found is asked first.
    const auto& blocks = m_floors[start.z].tileBlocks;
    uint32_t cachedKey = UINT32_MAX;
    const TileBlock* cachedBlock = nullptr;
    const auto tileAt = [&](const Position& p) -> const TilePtr& {
        const uint32_t key = blockKey(p);
        if (key != cachedKey) {
            const auto it = blocks.find(key);
            cachedKey = key;
            // An absent block is remembered as well, so a run of neighbours in it costs one
            // look-up.
            cachedBlock = it == blocks.end() ? nullptr : it->second.get();
        }
        // The lambda returns a reference, so the empty tile has to outlive the call.
        static const TilePtr none;
        return cachedBlock ? (*cachedBlock)[slotOf(p)] : none;
    };

    std::deque<PathNode> storage;
    absl::flat_hash_map<Position, PathNode*> nodes;
    nodes.reserve(1024);
    OpenList open;
    // The start is expanded directly as the first `current` instead of going through the open
    // list.
    PathNode* current = &storage.emplace_back();
    current->pos = start;
    nodes.emplace(start, current);
    PathNode* found = nullptr;

    while (true) {
        // The budget counts the positions accepted so far, the start included, not the nodes
        // expanded. With a maxComplexity of 0 the search therefore gives up as too complex before
        // its first step.
        if (int64_t(nodes.size()) > int64_t(maxComplexity)) {
            result.second = Lmr::PathFindResultTooComplex;
            break;
        }
        if (current->pos == goal && (!found || current->cost < found->cost))
            found = current;
        // At the goal the distance part is 0, so totalCost equals cost and the search ends as soon
        // as the goal is taken from the open list.
        if (found && found->cost <= current->totalCost)
            break;

        forEachNeighbour(current->pos, [&](const Position& np, bool) {
            bool seen = false, creature = false, walkable = true, pathable = true;
            float speed = 100.0f;
            if (aware(np)) {
                seen = true;
                if (const TilePtr& tile = tileAt(np)) {
                    creature = tile->hasCreature() && !ignoreCreatures;
                    walkable = tile->isWalkable(ignoreCreatures);
                    pathable = tile->isPathable();
                    speed = float(tile->getGroundSpeed());
                } else {
                    // A position in the aware area without a tile is known to be empty, so it
                    // counts as seen but blocked, not as unseen.
                    walkable = false;
                    pathable = false;
                }
            } else {
                const MinimapTile mt = g_map.recallTile(np);
                walkable = !(mt.flags & MinimapFlagUnwalkable);
                pathable = !(mt.flags & MinimapFlagUnpathable);
                // A remembered obstacle counts as seen even without the seen mark. A default
                // MinimapTile has no flags and is unseen, with speed 10 * 10 = 100.
                seen = mt.flags & (MinimapFlagSeen | MinimapFlagUnpathable | MinimapFlagUnwalkable);
                speed = float(mt.speed) * 10.0f;
            }

            bool accepted;
            // The goal has looser rules than the tiles on the way: its own creature and pathable
            // tests are left out, so a path may end on a tile it could not cross.
            if (np == goal) {
                accepted = seen ? (walkable || (flags & Lmr::PathFindAllowNonWalkable))
                                : (flags & Lmr::PathFindAllowNotSeenTiles) != 0;
            } else {
                accepted = (seen && (!creature || (flags & Lmr::PathFindAllowCreatures)) &&
                            (pathable || (flags & Lmr::PathFindAllowNonPathable)) &&
                            (walkable || (flags & Lmr::PathFindAllowNonWalkable))) ||
                           (!seen && (flags & Lmr::PathFindAllowNotSeenTiles));
            }
            if (!accepted)
                return;

            const Lmr::Direction d = stepDirection(current->pos, np);
            // On ground speed 150 a step in one of the first four directions adds 1.5 and the
            // others add 4.5, so a diagonal loses to two straight steps over the same ground.
            const float cost = speed * (d < 4 ? 1.0f : 3.0f) / 100.0f + current->cost;
            // Inserts a null entry for a new position, and only after the tile was accepted, so
            // refused tiles do not use up the budget. The reference must not be kept past the next
            // insertion, which may move the table's entries.
            PathNode*& node = nodes[np];
            if (!node) {
                node = &storage.emplace_back();
                node->pos = np;
            } else if (node->cost <= cost) {
                return;
            }
            node->prev = current;
            node->cost = cost;
            // The distance to the goal steers the order in which nodes are taken; `cost` keeps the
            // plain sum, which the next steps build on.
            node->totalCost = float(double(cost) + distance(np, goal));
            node->direction = d;
            open.push({node->totalCost, node});
        });

        current = popFresh(open);
        if (!current)
            break;
    }

    if (found) {
        // The links lead from the goal back to the start, whose `prev` is null, so the directions
        // are gathered backwards and then reversed.
        for (const PathNode* node = found; node->prev; node = node->prev)
            result.first.push_back(node->direction);
        std::reverse(result.first.begin(), result.first.end());
        result.second = Lmr::PathFindResultOk;
    }
    return result;
}

// Takes a snapshot of the start's floor here, searches it on a worker, and sends the result back
// through the dispatcher. The callback also gets the results of failed searches, so it has to look
// at the status.
void Map::findPathAsync(const Position& start, const Position& goal,
                        const std::function<void(const PathFindResultPtr&)>& callback)
{
    // The goal test reads tiles and the minimap: it is decided here, on the logic thread.
    bool goalReachable = true;
    // Equal positions and different floors need no goal test: findPathWithNodes settles both
    // before it searches.
    if (start != goal && start.z == goal.z) {
        if (isAwareOfPosition(goal)) {
            const TilePtr& tile = getTile(goal);
            goalReachable = tile && tile->isWalkable(false);
        } else {
            goalReachable = !(g_map.recallTile(goal).flags & MinimapFlagUnwalkable);
        }
    }

    // The known tiles of the start floor as nodes: the worker never touches a Tile.
    auto nodes = std::make_shared<std::vector<PathNode>>();
    if (goalReachable && start != goal && start.z == goal.z && start.z < m_floors.size()) {
        // Counted first: growing the list as it fills would copy it a dozen times.
        size_t known = 0;
        for (const auto& [key, block] : m_floors[start.z].tileBlocks)
            known += size_t(
                std::count_if(block->begin(), block->end(), [](const TilePtr& tile) { return tile != nullptr; }));
        nodes->reserve(known);
        for (const auto& [key, block] : m_floors[start.z].tileBlocks) {
            for (const TilePtr& tile : *block) {
                // The start is left out because addStart gives it a node of its own in the worker.
                if (!tile || tile->getPosition() == start)
                    continue;
                PathNode& node = nodes->emplace_back();
                node.cost = float(tile->getGroundSpeed());
                node.pos = tile->getPosition();
                const bool enterable = (tile->isWalkable(false) && tile->isPathable()) || node.pos == goal;
                // Blocked tiles stay in the list at total cost 0, which no candidate can undercut.
                // Leaving them out would make the worker ask the minimap about them and perhaps
                // walk through. The goal counts as enterable, as its test was made above.
                node.totalCost = enterable ? kUnreached : 0.0f;
            }
        }
    }
    const double diagonalFactor = g_gameConfig.getPlayerDiagonalWalkSpeed();

    // Everything is captured by value; the shared pointer keeps the node list alive until the
    // worker has finished with it.
    g_workerPool->detach_task([start, goal, nodes, callback, goalReachable, diagonalFactor] {
        PathFindResultPtr result = findPathWithNodes(start, goal, *nodes, goalReachable, diagonalFactor);
        g_dispatcher.addEvent([callback, result] {
            if (callback)
                callback(result);
        });
    });
}

// Searches the snapshot and adds nodes for positions it lacks from the remembered tiles. The given
// nodes are changed in place and pointed to by the table, so the vector must not grow or be used
// by another search meanwhile.
PathFindResultPtr Map::findPathWithNodes(const Position& start, const Position& goal, std::vector<PathNode>& nodes,
                                         bool goalReachable, double diagonalFactor)
{
    auto result = std::make_shared<PathFindResult>();
    result->start = start;
    result->destination = goal;
    if (start == goal) {
        result->status = Lmr::PathFindResultSamePosition;
        return result;
    }
    if (start.z != goal.z || !goalReachable)
        return result;

    absl::flat_hash_map<Position, PathNode*> table;
    table.reserve(nodes.size() + 64);
    for (PathNode& node : nodes)
        table[node.pos] = &node;
    std::deque<PathNode> storage;
    OpenList open;
    addStart(storage, table, open, start);

    int budget = 50000;
    const double h = distance(start, goal);
    PathNode* goalNode = nullptr;
    while (!open.empty()) {
        PathNode* n = popFresh(open);
        if (!n)
            break;
        // The budget counts nodes taken from the open list. The 50000th brings it to 0 and ends
        // the search before that node is looked at, even if it is the goal.
        if (--budget <= 0)
            break;
        if (n->pos == goal) {
            goalNode = n;
            break;
        }
        // Gives up on nodes that have strayed too far: with start and goal 30 tiles apart, one
        // more than 10030 from the goal is not expanded.
        if (distance(n->pos, goal) > double(float(h) + 10000.0f))
            continue;
        forEachNeighbour(n->pos, [&](const Position& np, bool diagonal) {
            auto [it, inserted] = table.try_emplace(np, nullptr);
            // A position is asked of the minimap once. If it is blocked its entry stays null, and
            // later visits return at the null test below.
            if (inserted) {
                const MinimapTile mt = g_map.recallTile(np);
                const bool blocked = mt.flags & (MinimapFlagUnpathable | MinimapFlagUnwalkable | 8);
                if (!blocked || np == goal) {
                    const bool seen = mt.flags & MinimapFlagSeen;
                    // A remembered tile of speed 15 costs 150, while an unseen one costs a flat
                    // 2000, so known ground is strongly preferred. The goal gets a node even when
                    // its remembered flags block it.
                    it->second = addReached(storage, np, n, seen ? float(mt.speed) * 10.0f : 2000.0f, seen);
                }
            }
            PathNode* p = it->second;
            if (!p || p->unseenRun > 50)
                return;
            const float factor = diagonal ? float(diagonalFactor) : 1.0f;
            // Distances below 5 count as 5, so the last steps before the goal still carry a fair
            // price.
            const float d = std::max(5.0f, float(distance(p->pos, goal)));
            // The weighted distance is added at every step and stays in the sum, which pulls the
            // search towards the goal but does not promise the cheapest walk. A straight step to a
            // tile 10 from the goal, costing 150, from a node at 1000 gives 500 + 150 + 1000 =
            // 1650.
            const float candidate = d * 50.0f * factor + factor * p->cost + n->totalCost;
            // A node is opened again only for a gain of more than 50: against a candidate of 1650,
            // one at 1690 keeps its way and one at 1701 changes it.
            if (p->totalCost > candidate + 50.0f)
                improve(p, n, candidate, open);
        });
    }
    result->complexity = 50000 - budget;
    if (goalNode) {
        std::vector<Lmr::Direction> steps;
        for (const PathNode* node = goalNode; node->prev; node = node->prev) {
            // Going back from the goal, each unseen node discards the steps after it, so the path
            // ends before the first unseen tile. For start, seen A, unseen B, seen goal, only the
            // step to A is left. The status is Ok even when no step remains.
            if (node->unseenRun != 0)
                steps.clear();
            else
                steps.push_back(stepDirection(node->prev->pos, node->pos));
        }
        result->path.assign(steps.rbegin(), steps.rend());
        result->status = Lmr::PathFindResultOk;
    }
    return result;
}

// Floods outwards from the start in order of total cost and reports each node as it is taken,
// keyed by its position as text. The step limit, the destination and the parameters decide where
// the flood stops.
std::map<std::string, Map::PathInfo> Map::findEveryPath(const Position& start, int32_t maxDistance,
                                                        const std::map<std::string, std::string>& params)
{
    // An option is on when it is present and neither empty nor "0"; the text "false" therefore
    // switches it on.
    const auto on = [&](const char* key) {
        const auto it = params.find(key);
        return it != params.end() && !it->second.empty() && it->second != "0";
    };
    const bool ignoreLastCreature = on("ignoreLastCreature"), ignoreCreatures = on("ignoreCreatures"),
               ignoreNonPathable = on("ignoreNonPathable"), ignoreNonWalkable = on("ignoreNonWalkable"),
               ignoreStairs = on("ignoreStairs"), ignoreCost = on("ignoreCost"), allowUnseen = on("allowUnseen"),
               allowOnlyVisibleTiles = on("allowOnlyVisibleTiles");
    // Only the presence of these keys matters here; their values are not read.
    const bool margins = params.contains("marginMin") || params.contains("marginMax");
    Position destination;
    Position limitCentre;
    int64_t limitDistance = 0;
    std::vector<int64_t> numbers;
    // Parts that do not read as integers, or the wrong count of them, leave the default.
    if (const auto it = params.find("destination");
        it != params.end() && readIntegers(it->second, numbers) && numbers.size() == 3)
        destination = Position(int32_t(numbers[0]), int32_t(numbers[1]), uint8_t(numbers[2]));
    if (const auto it = params.find("maxDistanceFrom");
        it != params.end() && readIntegers(it->second, numbers) && numbers.size() == 4) {
        limitCentre = Position(int32_t(numbers[0]), int32_t(numbers[1]), uint8_t(numbers[2]));
        limitDistance = numbers[3];
    }
    const bool distanceLimited = limitDistance != 0 && limitCentre.isDefined();
    const double diagonalFactor = g_gameConfig.getPlayerDiagonalWalkSpeed();

    std::map<std::string, PathInfo> out;
    std::deque<PathNode> storage;
    absl::flat_hash_map<Position, PathNode*> table;
    OpenList open;
    addStart(storage, table, open, start);
    int64_t stepLimit = maxDistance;

    while (PathNode* n = popFresh(open)) {
        // Steps add no negative cost, so a node's total is final when it is taken and its entry is
        // written once. The start has direction -1 and an empty predecessor. The cost is cut to a
        // whole number.
        out[positionText(n->pos)] = PathInfo(int(n->totalCost), n->steps,
                                             n->prev ? int(stepDirection(n->prev->pos, n->pos)) : -1,
                                             n->prev ? positionText(n->prev->pos) : std::string());
        if (n->pos == destination) {
            if (!margins)
                break;
            // With margins the flood goes on for four steps past the destination: reached at step
            // 12 under a maxDistance of 50 the limit becomes 16, under 14 it stays 14.
            stepLimit = std::min<int64_t>(maxDistance, int64_t(n->steps) + 4);
        }
        // Nodes at the limit are reported but not expanded, so a maxDistance of 0 reports the
        // start alone.
        if (n->steps >= stepLimit)
            continue;
        forEachNeighbour(n->pos, [&](const Position& np, bool diagonal) {
            // Each position is judged once, when first reached. A refused one keeps a null entry
            // and is not judged again, which works because the tests do not depend on where the
            // flood came from.
            auto [it, inserted] = table.try_emplace(np, nullptr);
            if (inserted) {
                // These values also stand for an aware position without a tile, and for one
                // outside the aware area under allowOnlyVisibleTiles. Such a position needs
                // allowUnseen, ignoreNonPathable and ignoreNonWalkable together, unless it is the
                // destination, which needs no ignoreNonPathable.
                bool seen = false, walkable = false, pathable = false, creature = false;
                float speed = 1000.0f;
                int colour = -1;
                if (isAwareOfPosition(np)) {
                    if (const TilePtr& tile = getTile(np)) {
                        seen = true;
                        creature = tile->hasCreature();
                        // Asks with creatures ignored, since `creature` is judged separately
                        // below; otherwise ignoreLastCreature could not tell an occupied tile from
                        // a wall.
                        walkable = tile->isWalkable(true);
                        pathable = tile->isPathable();
                        speed = float(tile->getGroundSpeed());
                        colour = tile->getMinimapColor();
                    }
                } else if (!allowOnlyVisibleTiles) {
                    const MinimapTile mt = g_map.recallTile(np);
                    walkable = !(mt.flags & MinimapFlagUnwalkable);
                    pathable = !(mt.flags & MinimapFlagUnpathable);
                    seen = mt.flags & (MinimapFlagSeen | MinimapFlagUnpathable | MinimapFlagUnwalkable);
                    speed = float(mt.speed) * 10.0f;
                    colour = mt.color;
                }
                const bool stairs = !pathable && colour >= 210 && colour <= 213;
                const bool isDestination = np == destination;
                // The destination is excused from the stairs and pathable tests, but not from
                // being walkable or within the distance limit.
                bool accepted = (seen || allowUnseen) && (!stairs || ignoreStairs || isDestination) &&
                                (pathable || ignoreNonPathable || isDestination) && (walkable || ignoreNonWalkable);
                // The limit is a circle around its centre: with a distance of 5, an offset of
                // (3,4) is exactly 5 and passes, while (4,4) is about 5.7 and does not.
                if (accepted && distanceLimited)
                    accepted = distance(np, limitCentre) <= double(limitDistance);
                if (accepted && (!creature || ignoreCreatures)) {
                    it->second = addReached(storage, np, n, speed, seen);
                } else if (accepted && ignoreLastCreature) {
                    // The occupied tile is reported as an end point at a flat extra cost of 100.
                    // It gets no node, so the flood does not pass through it and no later way
                    // replaces this entry.
                    out[positionText(np)] = PathInfo(int(n->totalCost + 100.0f), n->steps + 1,
                                                     int(stepDirection(n->pos, np)), positionText(n->pos));
                }
            }
            PathNode* p = it->second;
            if (!p)
                return;
            const float factor = diagonal ? float(diagonalFactor) : 1.0f;
            // With ignoreCost every step costs 1, diagonals included, so the total equals the
            // number of steps.
            const float step = ignoreCost ? 1.0f : factor * p->cost;
            const float candidate = n->totalCost + step;
            // Only a strictly lower total replaces a way, so between equal ones the first found
            // stays.
            if (candidate < p->totalCost)
                improve(p, n, candidate, open);
        });
    }
    return out;
}

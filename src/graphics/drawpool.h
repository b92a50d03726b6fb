#pragma once

// DrawPool: the command list of one layer of the picture.
//
// Producer side (one thread at a time: the logic-and-draw thread or one of its parallel
// draw tasks, reaching the pool through DrawPoolManager's thread-local selection): queues
// draws into five draw-order lists while changing a current drawing state; a draw whose
// state equals the previous object's is appended to that object's CoordsBuffer, so runs of
// sprites become one GL draw call. At the end of a fill `release` hands the objects over.
//
// Render side (main thread): swaps the two draw lists under the pool's one-byte spin lock
// and replays its own list without it (DrawPoolManager::draw). Nobody waits: a newer ready
// list replaces one the render thread has not taken.
//
// Objects and their coordinate buffers are created and destroyed on the producer side only;
// buffers go back to the pool's free list and keep their capacity.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "graphics/coordsbuffer.h"
#include "graphics/declarations.h"
#include "graphics/hashcontroller.h"
#include "graphics/matrix.h"
#include "util/color.h"
#include "util/geometry.h"

// The drawing state of one command.
struct PoolState
{
    Matrix3 transformMatrix;
    float opacity = 1.0f;
    CompositionMode compositionMode = CompositionMode::Normal;
    uint32_t blendEquation = GlEnum::FuncAdd;
    Rect clipRect; // (0, 0, -1, -1): no clipping
    PainterShaderProgram* shaderProgram = nullptr;
    std::function<void()> action; // the shader's per-draw uniforms
    Color color;
    TexturePtr texture;     // kept when the render thread must still create it
    uint32_t textureId = 0; // bound by name when no texture object is kept
    uint16_t textureMatrixId = 0;
    uint32_t textureUid = 0; // unique id of the drawn texture object, 0 for none
    uint64_t hash = 0;

    // Field-by-field equality. Merging uses it besides the hash, so a hash collision can
    // never draw one command's geometry with another command's texture or state. Actions
    // cannot be compared: two states with actions are equal when their programs are.
    bool sameAs(const PoolState& o) const
    {
        return hash == o.hash && textureUid == o.textureUid && textureId == o.textureId &&
               color.rgba() == o.color.rgba() && opacity == o.opacity && compositionMode == o.compositionMode &&
               blendEquation == o.blendEquation && clipRect == o.clipRect && shaderProgram == o.shaderProgram &&
               transformMatrix == o.transformMatrix && bool(action) == bool(o.action);
    }
};

class DrawPool;

// Returns a coordinate buffer to its pool's free list (or deletes it when the pool is
// disabled) when the command holding it dies. Producer thread.
struct CoordsRecycler
{
    DrawPool* pool = nullptr;
    void operator()(CoordsBuffer* buffer) const;
};
using PooledCoords = std::unique_ptr<CoordsBuffer, CoordsRecycler>;

// The quad a frame-buffer pool's picture is drawn with, set at the end of each fill. Kept
// beside the command lists rather than in a captured closure, so a fill allocates nothing.
struct FrameBufferQuad
{
    Rect dest;
    Rect src;
    Color colour;
};

// One box of a command's geometry on its target, in the pool's pixels, half-open on the right
// and bottom as the quad of a rectangle reaches one past its last pixel.
struct DrawBox
{
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    static DrawBox everywhere() { return {-1e30f, -1e30f, 1e30f, 1e30f}; }
    // Whether the two share a pixel: a pixel belongs to the geometry whose area holds its
    // centre, and two areas that only touch along an edge hold no centre in common.
    bool overlaps(const DrawBox& o) const { return x1 < o.x2 && o.x1 < x2 && y1 < o.y2 && o.y1 < y2; }
    DrawBox united(const DrawBox& o) const
    {
        return {x1 < o.x1 ? x1 : o.x1, y1 < o.y1 ? y1 : o.y1, x2 > o.x2 ? x2 : o.x2, y2 > o.y2 ? y2 : o.y2};
    }
    double area() const { return double(x2 - x1) * double(y2 - y1); }
};

// Where a command's geometry lies: a few boxes. A new box that one of them holds, or that
// lies beside one along a whole edge, joins it; otherwise it is kept, and when that makes one
// box too many, the two boxes whose common box adds the least area become that box. Rows of widgets so end as a few exact
// boxes (a row's boxes line up and join without waste), and only scattered geometry makes
// the boxes coarse.
struct DrawBounds
{
    static constexpr int kBoxes = 4;
    std::array<DrawBox, kBoxes + 1> boxes{};
    uint8_t count = 0;

    bool overlaps(const DrawBox& b) const
    {
        for (int i = 0; i < count; ++i)
            if (boxes[size_t(i)].overlaps(b))
                return true;
        return false;
    }
    void add(const DrawBox& b)
    {
        // Newest first: a draw mostly lies beside the one before it.
        const double added = b.area();
        for (int i = count - 1; i >= 0; --i) {
            DrawBox& box = boxes[size_t(i)];
            const DrawBox joined = box.united(b);
            if (joined.area() <= box.area() + added) {
                box = joined; // held, or beside it on a whole edge: nothing more is covered
                return;
            }
        }
        boxes[count++] = b;
        if (count <= kBoxes)
            return;
        // Every box's area once, not once per pair it is in: widgets scattered over a window
        // come here at most of their draws.
        std::array<double, kBoxes + 1> areas;
        for (int i = 0; i < count; ++i)
            areas[size_t(i)] = boxes[size_t(i)].area();
        int bi = 0, bj = 1;
        double best = 0;
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                const double waste = boxes[size_t(i)].united(boxes[size_t(j)]).area() - areas[size_t(i)] -
                                     areas[size_t(j)];
                if ((i == 0 && j == 1) || waste < best)
                    best = waste, bi = i, bj = j;
            }
        boxes[size_t(bi)] = boxes[size_t(bi)].united(boxes[size_t(bj)]);
        boxes[size_t(bj)] = boxes[size_t(count - 1)];
        --count;
    }
};

// Where the commands of one draw-order list lie, so that a draw can join the latest command of
// its state when no command queued after that one has geometry where it draws: on a grid of
// 32-pixel cells (a map tile each), the place (plus one) of the latest command with geometry
// in each cell, and
// the latest command of each state. The grid wraps onto 64 x 64 slots, so a picture of any
// size fits; cells that share a slot can only make a join fail that could have been made.
// Nothing is placed until a draw first looks for an earlier command (a list of one state, as
// eight floors of ground and items are, never pays for the grid); the commands queued by then
// are placed from their triangles. Producer side.
struct DrawObject;
class CommandGrid
{
public:
    static constexpr int kCellShift = 5, kSide = 64;

    // Forgets every command (a fill begins, or the list was flushed).
    void clear();
    // Whether the commands are placed as they are queued.
    bool isTracking() const { return m_tracking; }
    // Places every command of `list` and tracks from now on.
    void catchUp(const std::vector<DrawObject>& list);
    // The cells a box covers: every draw of a tracked list looks under them and then covers
    // them, so they are found once.
    struct Cells
    {
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        bool placed = false; // false: too large to place, it counts as everywhere
    };
    static Cells cellsUnder(const DrawBox& box)
    {
        Cells c;
        c.placed = cellsOf(box.x1, box.x2, c.x0, c.x1) && cellsOf(box.y1, box.y2, c.y0, c.y1);
        return c;
    }
    // The place plus one of the latest command with geometry in `cells`, or of the latest
    // action before it (0: none).
    uint32_t latestUnder(const Cells& cells) const;
    // The command at `place` has geometry in `cells`.
    void cover(const Cells& cells, uint32_t place);
    void cover(const DrawBox& box, uint32_t place) { cover(cellsUnder(box), place); }
    // An action (or the frame-buffer quad) at `place`: nothing joins a command before it.
    void addBarrier(uint32_t place)
    {
        m_barrier = place + 1;
        m_used = true;
    }
    // The place of the latest command of a state hash, or -1.
    int64_t latestOf(uint64_t stateHash) const;
    void setLatestOf(uint64_t stateHash, uint32_t place);

private:
    // The pixel columns (rows) whose centres [a, b] holds, as cell numbers; false when the box
    // is too large to place (it then counts as everywhere). Every draw of a tracked list asks
    // twice, so it stays inline.
    static bool cellsOf(float a, float b, int& first, int& last)
    {
        // Pixel p belongs to the geometry when its centre p + 0.5 lies within: the centres on
        // the box's edges are counted too, which can only cost a join. Within +-2^24,
        // truncation toward zero corrected by one gives the ceiling of the first centre and the
        // floor of the last.
        constexpr float kLimit = 1 << 24;
        if (!(a > -kLimit && b < kLimit))
            return false;
        const float from = a - 0.5f, to = b - 0.5f;
        const int f = int(from), t = int(to);
        first = (f + (float(f) < from)) >> kCellShift;
        last = (t - (float(t) > to)) >> kCellShift;
        return true;
    }

    // The states a fill alternates between are few (the ground's, the items', a creature's
    // masks): the latest places of the last ones asked for stand before the map.
    struct Recent
    {
        uint64_t hash = 0;
        uint32_t place = 0;
        bool used = false;
    };
    static constexpr int kRecent = 4;

    std::vector<uint32_t> m_latest; // kSide * kSide, made on first use
    uint64_t m_rows = 0;            // the rows of m_latest that hold a place (bit per row)
    absl::flat_hash_map<uint64_t, uint32_t> m_latestOfState;
    mutable std::array<Recent, kRecent> m_recent{};
    mutable uint8_t m_nextRecent = 0;
    uint32_t m_everywhere = 0; // the latest command whose geometry was not placed on the grid
    uint32_t m_latestAny = 0;
    uint32_t m_barrier = 0;
    bool m_used = false;
    bool m_tracking = false;
};

// One replayable command: a deferred action, the place of the frame-buffer quad (the quad
// itself travels beside the list), or a state with its geometry. Geometry whose buffer holds
// colours (draws of several colours, see DrawPool::takesOtherColour) is drawn with those, and
// its state's colour is that of its first draw.
//
// A fill makes one per change of state, so its size is what a fill writes and later destroys
// per command: nothing that only one command of a fill needs is kept in all of them.
struct DrawObject
{
    DrawObject() = default;
    // A command with geometry whose state starts as a copy of `current`: written once, not
    // defaulted first and overwritten after.
    DrawObject(PooledCoords buffer, const PoolState& current) : coords(std::move(buffer)), state(current) {}

    std::function<void()> action;
    PooledCoords coords;
    // The buffer of the command that joined this one at a seam of the lists. Declared after
    // `coords`, so it goes back to the free list just before it, and the next fill hands it to
    // the command made after this one's: the joined command's place, so it comes already grown
    // to its size. Given back at the join, the next new command of the same fill took it, and
    // the joined one grew a small buffer again at every fill (the map's creatures, 7 times).
    PooledCoords spare;
    PoolState state;
    DrawBounds bounds; // kept only in pools that join a draw to an earlier command
    bool hasQuad = false;
};

// The geometry of one queued draw, built by the manager's queue operations.
struct DrawMethod
{
    enum Type : uint32_t
    {
        Rectangle = 0,
        Triangle = 1,
        BoundingRect = 2,
        Border = 3
    };
    Type type = Rectangle;
    Rect dest;
    Rect src;
    Point a, b, c;
    uint16_t innerLineWidth = 0;
    std::array<int, 4> sides{}; // Border: the widths of its top, right, bottom and left bars

    // The bars of a border of widths top, right, bottom, left over the edges of `r`, in that
    // order, as filled rects: the top and bottom bars span the whole width and the right and
    // left ones the whole height, so each corner is drawn by two bars (a bar of width 0 is not
    // valid). The inner edges are found in 64 bits: the corners may be any int.
    static std::array<Rect, 4> borderBars(const Rect& r, const std::array<int, 4>& widths)
    {
        const auto at = [](int edge, int64_t step) { return int(int64_t(edge) + step); };
        return {Rect(Point(r.x1, r.y1), Point(r.x2, at(r.y1, int64_t(widths[0]) - 1))),
                Rect(Point(at(r.x2, 1 - int64_t(widths[1])), r.y1), Point(r.x2, r.y2)),
                Rect(Point(r.x1, at(r.y2, 1 - int64_t(widths[2]))), Point(r.x2, r.y2)),
                Rect(Point(r.x1, r.y1), Point(at(r.x1, int64_t(widths[3]) - 1), r.y2))};
    }
    std::array<Rect, 4> borderBars() const { return borderBars(dest, sides); }
};

class alignas(64) DrawPool
{
public:
    // Once-only bits: a setter called with onlyOnce applies to the next queued command only.
    enum OnlyOnce : uint32_t
    {
        OnceOpacity = 1,
        OnceClipRect = 2,
        OnceShader = 4,
        OnceCompositionMode = 8,
        OnceBlendEquation = 16,
    };
    static constexpr int kMaxStates = 10;

    // Ways of drawing the same picture with less work, all on from the start;
    // benchmarks and tests compare the pictures either way. Any thread; fills (and replays)
    // begun after the call follow it.
    struct Shortcuts
    {
        bool solidsFromAtlas = true;  // solid fills drawn from the white texels of the pool's atlas
        bool joinEarlier = true;      // draws joined to an earlier command of their state (interface, map)
        bool colorRuns = true;        // a run of small commands that differ only in colour replayed in one draw
                                      // (in the map queued as one command, a colour per vertex)
        bool unfilteredCopies = true; // frame buffers drawn texel for texel sampled without filtering
    };
    static void setShortcuts(const Shortcuts& shortcuts);

    // Creates a pool with the settings of its type (frame buffer for the map and the user
    // interface, grouping by state for creature information and the foreground map, ...).
    // The GL objects (frame buffers) exist only while graphics is alive; without them the
    // pool still queues, hashes and hands over as a frame-buffer pool (the CPU side alone).
    static std::unique_ptr<DrawPool> create(DrawPoolType type);

    explicit DrawPool(DrawPoolType type);
    ~DrawPool();
    DrawPool(const DrawPool&) = delete;
    DrawPool& operator=(const DrawPool&) = delete;

    DrawPoolType getType() const { return m_type; }
    bool isEnabled() const { return m_enabled.load(std::memory_order_acquire); }
    void setEnable(bool enable) { m_enabled.store(enable, std::memory_order_release); }
    bool isGroupByState() const { return m_groupByState; }
    void setGroupByState(bool group) { m_groupByState = group; }
    uint16_t getRefreshDelay() const { return m_refreshDelay; }
    void setRefreshDelay(uint16_t delay) { m_refreshDelay = delay; }
    uint16_t getShaderRefreshDelay() const { return m_shaderRefreshDelay; }

    // ---- drawing state (producer) ----
    void setOpacity(float opacity, bool onlyOnce = false);
    float getOpacity() const { return state().opacity; }
    void resetOpacity() { state().opacity = 1.0f; }
    void setClipRect(const Rect& rect, bool onlyOnce = false);
    const Rect& getClipRect() const { return state().clipRect; }
    void resetClipRect() { state().clipRect = Rect(); }
    void setCompositionMode(CompositionMode mode, bool onlyOnce = false);
    CompositionMode getCompositionMode() const { return state().compositionMode; }
    void resetCompositionMode() { state().compositionMode = CompositionMode::Normal; }
    void setBlendEquation(uint32_t equation, bool onlyOnce = false);
    void setShaderProgram(PainterShaderProgram* program, bool onlyOnce = false,
                          const std::function<void()>& action = nullptr);
    void setShaderProgram(const PainterShaderProgramPtr& program, bool onlyOnce = false,
                          const std::function<void()>& action = nullptr);
    PainterShaderProgram* getShaderProgram() const { return state().shaderProgram; }
    void setDrawOrder(DrawOrder order) { m_drawOrder = order; }
    DrawOrder getDrawOrder() const { return m_drawOrder; }
    void resetDrawOrder() { m_drawOrder = DrawOrder::First; }

    void pushTransformMatrix() { m_transformStack.push_back(state().transformMatrix); }
    void popTransformMatrix()
    {
        state().transformMatrix = m_transformStack.back();
        m_transformStack.pop_back();
    }
    void translate(float x, float y);
    void translate(const Point& p) { translate(float(p.x), float(p.y)); }
    void rotate(float angle);
    void rotate(float x, float y, float angle);
    void setScaleFactor(float scale);
    float getScaleFactor() const { return m_scaleFactor; }
    void setScale(float scale) { m_scale = scale; }
    float getScale() const { return m_scale; }
    void resetScale() { m_scale = 1.0f; }
    const PoolState& getCurrentState() const { return state(); }

    // ---- queueing (producer) ----
    // One draw; `coords` (optional) replaces the method's geometry. Restores the once-only
    // values whatever happens. With `shared`, the buffer `coords` is held: a pool that groups by
    // state then keeps the textured triangles by reference instead of copying them into its
    // command (see SharedPart), and the holder writes the buffer no more while it is shared.
    void add(const Color& color, const TexturePtr& texture, const DrawMethod& method,
             const CoordsBuffer* coords = nullptr, const std::shared_ptr<const CoordsBuffer>* shared = nullptr);
    // The texels `src` of the texture over `dest`; a rectangle that is not valid draws nothing
    // (and uses up the once-only values).
    void addTexturedRect(const Rect& dest, const TexturePtr& texture, const Rect& src, const Color& color)
    {
        if (!dest.isValid() || !src.isValid()) {
            resetOnlyOnceParameters();
            return;
        }
        DrawMethod method;
        method.dest = dest;
        method.src = src;
        add(color, texture, method);
    }
    // Restores the once-only values (the manager calls it for input it drops).
    void resetOnlyOnceParameters();
    // Whether a once-only value waits for the next command.
    bool hasOnlyOnceParameters() const { return m_onlyOnce != 0; }
    // A deferred action run on the render thread in command order (draw order 2 in the map
    // pool, 0 elsewhere).
    void addAction(std::function<void()> action, uint64_t hash = 0);
    // Queues (as an action-like command) the frame buffer's quad and background colour.
    void addFrameBufferQuad(const Rect& dest, const Rect& src, const Color& colour);
    void bindFrameBuffer(const Size& size, const Color& color = Color::white);
    void releaseFrameBuffer(const Rect& dest, FlipMode flip = FlipMode::None);
    // Closes a layer: the draw-order lists move, in order, behind what was flushed before.
    void flush();

    // ---- fill and hand-over (producer) ----
    void resetState();
    void release();

    // ---- change detection ----
    // Creates the frame buffer on first use; a new size repaints.
    void resize(const Size& size);
    // Forces the next fill to be handed over. Any thread.
    void repaint();
    bool canRefresh() const;
    bool canRepaint() const;
    bool isRepaintPending() const { return m_hashController.repaintPending(); }
    // Counts the fills begun (resetState): drawing code that spreads work over fills tells
    // one fill from the next by it. Producer thread.
    uint64_t getFillCount() const { return m_fillCount; }
    // When the last fill set a shader whose output moves with time: the clock milliseconds
    // at which its picture is due again; otherwise INT64_MAX. Producer thread, after a fill.
    int64_t nextShaderRefreshMillis() const;
    HashController& getHashController() { return m_hashController; }

    // ---- render side ----
    const FrameBufferPtr& getFrameBuffer() const { return m_frameBuffer; }
    // The texture atlas the pool draws small textures from (set by the manager at init; the
    // light pool has none). Placement and flush run on the render thread; producers only
    // read the atlas type and the regions' ready flags.
    const TextureAtlasPtr& getAtlas() const { return m_atlas; }
    void setAtlas(TextureAtlasPtr atlas) { m_atlas = std::move(atlas); }
    // Whether the pool renders into a frame buffer of its own (map and user interface). Fixed
    // when the pool is made: the logic thread reads it while the main thread resizes the buffer.
    bool hasFrameBuffer() const { return m_hasFrameBuffer; }
    bool isFrameReady() const { return m_frameReady.load(std::memory_order_acquire); }
    // The clock milliseconds (g_clock) of the fill whose picture the replayed list shows, -1
    // while it shows none (before the first list is taken, and in a frame buffer made anew
    // until a list is replayed into it). A frame-buffer pool's fill that found its picture
    // unchanged moves it on: the picture on show is still that fill's. Screenshots tell with
    // it which moment each layer of the saved frame shows. Render thread.
    int64_t getReplayFillMillis() const { return m_replayFillMillis.load(std::memory_order_relaxed); }
    void setBeforeDraw(std::function<void()> f) { m_beforeDraw = std::move(f); }
    void setAfterDraw(std::function<void()> f) { m_afterDraw = std::move(f); }
    // Takes the ready list if there is one (swap under the lock); answers whether it did.
    bool takeReadyList();
    // The list the render thread replays.
    const std::vector<DrawObject>& getReplayList() const { return m_drawLists[1]; }
    // The frame-buffer quad of the replayed list, if it has one: the render thread prepares the
    // frame buffer with it before binding, so the buffer is cleared with this frame's background.
    const std::optional<FrameBufferQuad>& getReplayQuad() const { return m_drawQuads[1]; }
    // Applies a command's state to the painter (main thread).
    void applyState(const PoolState& state) const;
    // Replays one command (main thread).
    void replay(const DrawObject& object);
    // Replays the command at `first` of `list`, or in one draw the run of small commands from
    // it whose states differ only in colour; returns the index after what it drew (main thread).
    size_t replayFrom(const std::vector<DrawObject>& list, size_t first);

    // The pool's spin lock (the light view guards its own hand-over with it too).
    void lock();
    void unlock() { m_lock.clear(std::memory_order_release); }

    // ---- introspection for tests and statistics (producer) ----
    const std::vector<DrawObject>& getObjects(DrawOrder order) const { return m_objects[order]; }
    const std::vector<DrawObject>& getFlushedObjects() const { return m_flushedObjects; }
    // The ready list as handed over and not yet taken (only while no render thread runs).
    const std::vector<DrawObject>& getReadyList() const { return m_drawLists[0]; }
    size_t getFreeCoordsCount() const { return m_freeCoords.size(); }
    // The bytes the pool's coordinate buffers hold, used or not: the fill's, the ready and the
    // replayed list's and the free ones (producer side, while no render thread runs).
    size_t getHeldCoordsBytes() const;

private:
    friend struct CoordsRecycler;
    friend class DrawPoolManager;

    PoolState& state() { return m_states[m_stateDepth]; }
    const PoolState& state() const { return m_states[m_stateDepth]; }
    PooledCoords getCoordsBuffer();
    // The state hash (and the object hash in frame-buffer pools), with `src` the source as drawn
    // (moved into the atlas layer); false for an exact repeat.
    bool updateHash(const DrawMethod& method, const Rect& src, const Texture* texture, const Color& color,
                    bool hasCoords);
    // Completes a new object's state, a copy of the current one: the draw's colour and texture.
    // `layerTexture` is the atlas layer the draw comes from, null when drawn from the texture.
    void snapshot(PoolState& out, const Color& color, const TexturePtr& texture, const Texture* layerTexture) const;
    bool matchesCurrent(const PoolState& s, const Color& color, const Texture* texture) const;
    // Whether a draw from the atlas layer `layer` in the current state but its colour may go
    // into `last`, the list's last command, with its colour per vertex (see the definition).
    bool takesOtherColour(const DrawObject& last, const Texture* layer) const;
    // The earlier command of `list` that a draw at `bounds` in the current state may join
    // without changing the picture (see the definition), or null.
    DrawObject* findEarlierCommand(std::vector<DrawObject>& list, const DrawBox& bounds, const Color& color,
                                   const Texture* texture);
    // The latest command of the current state in the current list, when a draw at `bounds` may
    // join it (see CommandGrid), or null.
    DrawObject* findLatestCommand(std::vector<DrawObject>& list, const CommandGrid::Cells& cells, const Color& color,
                                  const Texture* texture);
    void clearGrids();
    // Warms the cache for the next new command of `list` (see the definition).
    void prefetchNextObject(const std::vector<DrawObject>& list) const;
    // Moves `from` behind `to`, merging the seam; `from` ends empty.
    void moveObjects(std::vector<DrawObject>& from, std::vector<DrawObject>& to);
    void recycle(CoordsBuffer* buffer);
    // Records the sizes of this fill's large commands for the next fill (see m_sizeHints).
    void recordSizeHints();
    void clearCoordsCache() { m_coordsCache.clear(); }

    struct CacheEntry
    {
        uint8_t order;
        uint32_t index;
    };

    std::atomic<bool> m_enabled{true};
    bool m_groupByState = false;
    bool m_hasFrameBuffer = false;
    // Draws join an earlier command of their state past commands they do not overlap (the
    // user interface, whose neighbouring widgets draw the same few states in turn).
    bool m_joinEarlier = false;
    // Draws join the latest command of their state past commands they do not overlap, however
    // far back, found on the command grid (the map, whose creatures put their colour masks
    // between the sprites of the tiles).
    bool m_joinLatest = false;
    // Whether this fill joins at all (the shortcut as the fill began).
    bool m_joinThisFill = true;
    // Whether this fill lets a draw that differs from the list's last command only in colour
    // go into that command with its colour per vertex (the colour-runs shortcut as the fill
    // began; the map pool only).
    bool m_colorRunsThisFill = true;
    int8_t m_frameBufferLevel = -1;
    uint16_t m_refreshDelay = 0;
    uint16_t m_shaderRefreshDelay = 0;
    uint32_t m_onlyOnce = 0;
    uint64_t m_frameBufferBindCount = 0;

    // Values saved by once-only setters.
    float m_savedOpacity = 1.0f;
    uint32_t m_savedBlendEquation = GlEnum::FuncAdd;
    CompositionMode m_savedCompositionMode = CompositionMode::Normal;
    Rect m_savedClipRect;
    PainterShaderProgram* m_savedShaderProgram = nullptr;
    std::function<void()> m_savedAction;

    std::array<PoolState, kMaxStates> m_states;
    uint8_t m_stateDepth = 0;
    DrawPoolType m_type = DrawPoolType::Last;
    DrawOrder m_drawOrder = DrawOrder::First;
    // Clock milliseconds of the last hand-over; atomic because repaint moves it from any thread.
    std::atomic<int64_t> m_refreshStart{0};
    HashController m_hashController;
    std::vector<Matrix3> m_transformStack;
    std::vector<FrameBufferPtr> m_temporaryFrameBuffers;
    std::array<std::vector<DrawObject>, LastDrawOrder> m_objects;
    std::array<CommandGrid, LastDrawOrder> m_grids; // beside m_objects, in pools that join the latest
    std::vector<DrawObject> m_flushedObjects;
    std::array<std::vector<DrawObject>, 2> m_drawLists;        // 0 ready, 1 replayed
    std::optional<FrameBufferQuad> m_pendingQuad;              // queued by this fill
    std::array<std::optional<FrameBufferQuad>, 2> m_drawQuads; // beside m_drawLists
    // The clock milliseconds at which the current fill began (producer), those of the ready
    // list (under the lock) and of the replayed one (written under the lock, read by the
    // render thread without it).
    int64_t m_fillMillis = -1;
    int64_t m_readyFillMillis = -1;
    std::atomic<int64_t> m_replayFillMillis{-1};
    std::vector<CoordsBuffer*> m_freeCoords;
    // A pool that groups by state gathers every draw of a state into one command, so one
    // command can hold megabytes (the glyph quads of a crowd's speech bubbles). Grown by
    // doubling, its buffer held up to twice what the frame needed, in the fill and again in the
    // replayed list; and kept on the free list, it would go to whichever command came first.
    // So the next fill's command of that state is given, once, what this fill's held and an
    // eighth (per state hash, arrays of vertices and texels), in a buffer of more than
    // kLargeFloats floats that a dead command left (m_largeCoords) when one fits. Deleted and
    // made anew each fill, those megabytes came from the heap of whichever worker ran the fill,
    // and every worker's heap kept its own freed copies: 25 MB each, 300 MB for a crowd. Producer side.
    static constexpr size_t kLargeFloats = size_t(1) << 18;
    struct SizeHint
    {
        size_t vertices = 0;
        size_t texCoords = 0;
    };
    absl::flat_hash_map<uint64_t, SizeHint> m_sizeHints;
    // The large buffers of the commands that died since the fill before began, emptied. A fill
    // takes them for its large commands; the ones it leaves were not needed and are deleted
    // when it ends (noted with stdext::noteHeapRelease: the heaps are trimmed a little later).
    std::vector<CoordsBuffer*> m_largeCoords;
    // A buffer with room for the hint and an eighth: a large one a dead command left when one
    // fits, else a new one reserved so.
    PooledCoords getLargeCoordsBuffer(const SizeHint& hint);
    void deleteLargeCoords();

    absl::flat_hash_map<uint64_t, CacheEntry> m_coordsCache;
    float m_scale = 1.0f;
    float m_scaleFactor = 1.0f;
    FrameBufferPtr m_frameBuffer;
    TextureAtlasPtr m_atlas;
    std::function<void()> m_beforeDraw;
    std::function<void()> m_afterDraw;
    std::atomic<bool> m_frameReady{false};
    uint64_t m_fillCount = 0;
    // Draws a command's own triangles and its shared parts in their order, gathered in batches.
    void drawShared(const CoordsBuffer& coords);
    // The render thread's scratch for a run of commands drawn at once, and for the batches of
    // a command with shared parts.
    CoordsBuffer m_runCoords;
    std::vector<float> m_runColors;
    alignas(64) std::atomic_flag m_lock;
};

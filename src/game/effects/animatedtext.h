#pragma once

// A short text over a map position that rises, fades and vanishes: the numbers and words the
// server floats over the map. The map lists it (Map::addAnimatedText), merges a young number
// of the same colour into it or stacks a new text below it, and drops it when its time is up.
// Threads: made on the logic thread; merged, placed, removed and drawn on the thread that
// polls g_textDispatcher (the foreground-map pool's). The Lua getters run on the logic thread,
// so what the text tasks change (the string, the offset, the position) is guarded by a lock.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "app/runtime/scheduledevent.h"
#include "app/runtime/timer.h"
#include "game/declarations.h"
#include "game/values/position.h"
#include "graphics/cachedtext.h"
#include "lua/luaobject.h"
#include "util/color.h"
#include "util/geometry.h"

class AnimatedText : public LuaObject
{
public:
    // colorIndex: the game's 8-bit colour index (0 and above 215 give a transparent colour).
    AnimatedText(std::string_view text, int colorIndex);
    ~AnimatedText() override;

    // ---- what Lua reads ----
    std::string getText() const;
    Point getOffset() const;
    Color getColor() const { return m_color; }
    Position getPosition() const;

    // ---- the map's side (text thread) ----
    void setOffset(const Point& offset);
    void setPosition(const Position& position);
    // Restarts the age and schedules the text's removal from the map after its lifetime (half
    // of it while the application optimises).
    void onAppear();
    // Drops the scheduled removal and its hold on the text (the map calls it when the text
    // leaves the list before its time: a text pushed out by a burst is let go at once rather
    // than a lifetime later). Text thread.
    void cancelRemoval();
    // Adds the other text's number into this one: same colour and font, this one at most
    // D / 2.5 old, both strings integers. The sum is taken in 64 bits.
    bool merge(const AnimatedTextPtr& other);
    // Milliseconds since the text appeared.
    int64_t getAge() const { return m_animationTimer.ticksElapsed(); }
    const BitmapFontPtr& getFont() const { return m_cachedText.getFont(); }
    Size getTextSize() const { return m_cachedText.getTextSize(); }

    // Where and in which colour drawText puts the text for the screen point of its position
    // and the view's visible rectangle; false when the text would not lie wholly inside it.
    bool getDrawRect(const Point& dest, const Rect& visibleRect, Rect& rect, Color& color) const;
    // Queues the text into the calling thread's pool (the map view scales the pool by S
    // around its text pass; this only places the text for it).
    void drawText(const Point& dest, const Rect& visibleRect);

    // The configured lifetime D in milliseconds; a configured 0 counts as 1.
    static int64_t duration();
    // The application's animated-text scale S; one not positive and finite counts as 1.
    static float scale();
    // Whether the string is an integer for merging, and its value.
    static bool parseInteger(std::string_view text, int64_t& value);

private:
    Color m_color = Color::white;
    Timer m_animationTimer;
    CachedText m_cachedText;
    Point m_offset;
    Position m_position;
    // The removal onAppear scheduled (text thread).
    ScheduledEventPtr m_removal;
    // Guards the string, the offset and the position against the Lua getters.
    mutable std::mutex m_mutex;
};

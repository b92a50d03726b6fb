#pragma once

// A speech bubble over a map position: the consecutive messages of one speaker in one message
// mode, shown as one block under a name line, each message forgotten after a time that grows
// with its length. When the last one goes, the text asks the map to drop it.
// Logic thread (Lua, the expiry events of g_dispatcher); the map's texts are also merged and
// removed in tasks of g_textDispatcher and drawn while the foreground map pool is filled, on the
// foreground-map thread. Its messages, composed text, colour and position are therefore
// guarded by its own mutex; every public member takes it.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "game/declarations.h"
#include "game/values/messagemode.h"
#include "game/values/position.h"
#include "graphics/cachedtext.h"
#include "lua/luaobject.h"
#include "util/color.h"
#include "util/geometry.h"

class ScheduledEvent;

class StaticText : public LuaObject
{
public:
    // At most this many messages are shown; a further one drops the oldest.
    static constexpr size_t MaxMessages = 11;
    // Lines are wrapped to this width in pixels.
    static constexpr int MaxLineWidth = 275;
    // A speaker name or a message is held cut to the length a text draws: the rest could never
    // show, and a server may send 64 KB of either (which would also stay for an hour).
    static constexpr size_t MaxHeldLength = CachedText::MaxDrawnLength;

    StaticText();
    ~StaticText() override;
    // A text in a block of its own, apart from its control block (what Lua's StaticText.create
    // makes): the weak hold of its expiry event then keeps only the control block once the
    // text is let go. Made by make_shared, a text whose bubble gave way to a crowd's kept its
    // whole block (about 0.9 KB) until its line's time was up: 19,000 of them for 20,000
    // speakers.
    static std::shared_ptr<StaticText> create();

    // False, changing nothing, for another speaker or mode than the messages held. The name
    // and the text are held cut to MaxHeldLength, and the message lasts as long as the held
    // text asks (so a merge by the map, which passes the held text on, gives the same time).
    bool addMessage(std::string_view name, Lmr::MessageMode mode, std::string_view text);
    // Replaces the shown text only (tiles and creatures show their own texts this way).
    void setText(std::string_view text);
    void setFont(std::string_view fontName);
    void setColor(const Color& color);
    Color getColor() const;

    Position getPosition() const;
    void setPosition(const Position& position);
    Lmr::MessageMode getMessageMode() const;
    std::string getName() const;
    bool isYell() const;
    bool hasMessages() const;
    size_t getMessageCount() const;
    // The newest message, empty when none is held.
    std::string getLastMessage() const;
    // Expiry (clock milliseconds) of the oldest message; 0 when none is held.
    int64_t getOldestExpiry() const;

    std::string getText() const;
    Size getTextSize() const;

    // Where drawText puts the block for the point and the parent rectangle.
    Rect getTextRect(const Point& dest, const Rect& parentRect) const;
    void drawText(const Point& dest, const Rect& parentRect);
    // The map no longer draws the text: its glyph places and quads go now, not when the last
    // holder lets the text go (a chat module's Lua handle lasts until a garbage collection, and
    // a crowd's texts gave way a thousand at a time, 11 KB of quads and 1 KB of places each).
    void releaseDrawing();

    // How long a message of that byte length stays in that mode, in milliseconds.
    static int64_t messageDuration(size_t length, Lmr::MessageMode mode);

private:
    // These expect the mutex held.
    void compose();
    void scheduleUpdate();
    Rect textRect(const Point& dest, const Rect& parentRect) const;

    void update();

    mutable std::mutex m_mutex;

    std::deque<std::pair<std::string, int64_t>> m_messages;
    std::string m_name;
    Lmr::MessageMode m_mode = Lmr::MessageNone;
    Color m_color = Color::white;
    CachedText m_cachedText;
    std::shared_ptr<ScheduledEvent> m_updateEvent;
    Position m_position;
};

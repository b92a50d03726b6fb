#pragma once

// A speech bubble over a map position: the consecutive messages of one speaker in one message
// mode, shown as one block under a name line, each message forgotten after a time that grows
// with its length. When the last one goes, the text asks the map to drop it.
// Logic thread (Lua, the expiry events of g_dispatcher); the map's texts are also merged and
// removed in tasks of g_textDispatcher and drawn while the foreground map pool is filled.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "game/declarations.h"
#include "game/map/position.h"
#include "game/protocol/messagemode.h"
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

    StaticText();
    ~StaticText() override;

    // False, changing nothing, for another speaker or mode than the messages held.
    bool addMessage(std::string_view name, Lmr::MessageMode mode, std::string_view text);
    // Replaces the shown text only (tiles and creatures show their own texts this way).
    void setText(std::string_view text);
    void setFont(std::string_view fontName);
    void setColor(const Color& color) { m_color = color; }
    Color getColor() const { return m_color; }

    const Position& getPosition() const { return m_position; }
    void setPosition(const Position& position) { m_position = position; }
    Lmr::MessageMode getMessageMode() const { return m_mode; }
    const std::string& getName() const { return m_name; }
    bool isYell() const { return m_mode == 3 || m_mode == 35 || m_mode == 43; }
    bool hasMessages() const { return !m_messages.empty(); }
    size_t getMessageCount() const { return m_messages.size(); }
    // The newest message, empty when none is held.
    std::string getLastMessage() const { return m_messages.empty() ? std::string() : m_messages.back().first; }
    // Expiry (clock milliseconds) of the oldest message; 0 when none is held.
    int64_t getOldestExpiry() const { return m_messages.empty() ? 0 : m_messages.front().second; }

    std::string getText() const { return m_cachedText.getText(); }
    Size getTextSize() const { return m_cachedText.getTextSize(); }

    // Where drawText puts the block for the point and the parent rectangle.
    Rect getTextRect(const Point& dest, const Rect& parentRect) const;
    void drawText(const Point& dest, const Rect& parentRect);

    // How long a message of that byte length stays in that mode, in milliseconds.
    static int64_t messageDuration(size_t length, Lmr::MessageMode mode);

private:
    void compose();
    void scheduleUpdate();
    void update();

    std::deque<std::pair<std::string, int64_t>> m_messages;
    std::string m_name;
    Lmr::MessageMode m_mode = Lmr::MessageNone;
    Color m_color = Color::white;
    CachedText m_cachedText;
    std::shared_ptr<ScheduledEvent> m_updateEvent;
    Position m_position;
};


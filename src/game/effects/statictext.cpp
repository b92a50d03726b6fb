/*
 * Queues one speaker's messages, each with an expiry time, and composes them into a wrapped,
 * coloured block. addMessage appends and recomposes; a single scheduled event, timed for the front
 * of the queue, calls update, which drops that message and then either recomposes and schedules
 * again or, with the queue empty, asks for the text's removal from the map. The private helpers
 * run with the mutex already held, as one thread must not lock a std::mutex twice. Scheduling uses
 * shared_from_this, so a shared_ptr must own the text before its first message.
 */
#include "game/effects/statictext.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "app/runtime/scheduledevent.h"
#include "core/logging/logger.h"
#include "game/values/appview.h"
#include "game/values/gameconfig.h"
#include "game/map/map.h"
#include "graphics/fontmanager.h"

namespace {

constexpr int AlignCenter = 48;

// The application's static-text scale; one that is 0, negative or not finite counts as 1.0.
float staticTextScale()
{
    const float scale = g_appView.getStaticTextScale();
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

} // namespace

StaticText::StaticText()
{
    m_cachedText.setFont(g_gameConfig.getStaticTextFont());
    m_cachedText.setAlign(AlignCenter);
}

StaticText::~StaticText() = default;

std::shared_ptr<StaticText> StaticText::create() { return std::shared_ptr<StaticText>(new StaticText()); }

// The minimum is applied before the doubling and halving. With 60 ms per character and a minimum
// of 3000, 100 bytes give 6000 ms, 12000 in a doubled mode, and 6000 again when the view asks to
// optimize; 10 bytes give 3000, or 1500 when optimized.
int64_t StaticText::messageDuration(size_t length, Lmr::MessageMode mode)
{
    // 64-bit: 65535 ms per character overflows 32 bits within a few hundred thousand bytes.
    const int64_t perCharacter = g_gameConfig.getStaticDurationPerCharacter();
    // A quarter of the 64-bit range leaves room for the doubling below without overflow; the final
    // min then brings it down to the 32-bit limit.
    const int64_t byLength = length > size_t(std::numeric_limits<int32_t>::max())
                                 ? std::numeric_limits<int64_t>::max() / 4
                                 : perCharacter * int64_t(length);
    int64_t duration = std::max<int64_t>(byLength, g_gameConfig.getMinStaticTextDuration());
    if (mode == 3 || mode == 35 || mode == 43)
        duration *= 2;
    if (g_appView.shouldOptimize())
        duration /= 2;
    // Delays of the dispatcher are 32-bit.
    return std::min<int64_t>(duration, std::numeric_limits<int32_t>::max());
}

bool StaticText::addMessage(std::string_view fullName, Lmr::MessageMode mode, std::string_view fullText)
{
    // Cut before the comparison below, because m_name holds the cut form: an overlong name
    // compared whole would never match its own earlier message.
    const std::string_view name = fullName.substr(0, MaxHeldLength);
    const std::string_view text = fullText.substr(0, MaxHeldLength);
    std::lock_guard lock(m_mutex);
    if (m_messages.empty()) {
        m_name = name;
        m_mode = mode;
    } else if (name != m_name || mode != m_mode) {
        return false;
    } else if (m_messages.size() >= MaxMessages) {
        // The pending event was timed for the message dropped here. Left in place, it would fire
        // at that time and make update remove the next message too early, so it is cancelled and a
        // new one is scheduled below.
        m_messages.pop_front();
        if (m_updateEvent) {
            m_updateEvent->cancel();
            m_updateEvent.reset();
        }
    }

    m_messages.emplace_back(std::string(text), g_clock.millis() + messageDuration(text.size(), mode));
    compose();
    // A pending event already waits for the front message, which an append does not change.
    if (!m_updateEvent)
        scheduleUpdate();
    return true;
}

// The held messages are untouched, so the next compose replaces the text set here.
void StaticText::setText(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    m_cachedText.setText(text);
}

void StaticText::setFont(std::string_view fontName)
{
    // Looked up before the lock: the font manager has its own.
    const auto font = g_fonts.getFont(fontName);
    std::lock_guard lock(m_mutex);
    m_cachedText.setFont(font);
}

// compose sets the colour again for the modes it knows, so a colour set here lasts only until the
// next message arrives or expires.
void StaticText::setColor(const Color& color)
{
    std::lock_guard lock(m_mutex);
    m_color = color;
}

Color StaticText::getColor() const
{
    std::lock_guard lock(m_mutex);
    return m_color;
}

Position StaticText::getPosition() const
{
    std::lock_guard lock(m_mutex);
    return m_position;
}

void StaticText::setPosition(const Position& position)
{
    std::lock_guard lock(m_mutex);
    m_position = position;
}

Lmr::MessageMode StaticText::getMessageMode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

// Returned as a copy, since a reference would be read after the lock is gone.
std::string StaticText::getName() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

// These are the modes whose time messageDuration doubles; the two lists must stay the same.
bool StaticText::isYell() const
{
    std::lock_guard lock(m_mutex);
    return m_mode == 3 || m_mode == 35 || m_mode == 43;
}

bool StaticText::hasMessages() const
{
    std::lock_guard lock(m_mutex);
    return !m_messages.empty();
}

size_t StaticText::getMessageCount() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

std::string StaticText::getLastMessage() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.empty() ? std::string() : m_messages.back().first;
}

int64_t StaticText::getOldestExpiry() const
{
    std::lock_guard lock(m_mutex);
    return m_messages.empty() ? 0 : m_messages.front().second;
}

std::string StaticText::getText() const
{
    std::lock_guard lock(m_mutex);
    return m_cachedText.getText();
}

Size StaticText::getTextSize() const
{
    std::lock_guard lock(m_mutex);
    return m_cachedText.getTextSize();
}

void StaticText::compose()
{
    std::string text;
    switch (int(m_mode)) {
        case 1:
            text = m_name + " says:\n";
            m_color = Color(239, 239, 0);
            break;
        case 2:
            text = m_name + " whispers:\n";
            m_color = Color(239, 239, 0);
            break;
        case 3:
            text = m_name + " yells:\n";
            m_color = Color(239, 239, 0);
            break;
        case 9:
        case 34:
        case 35:
        case 43:
        case 44: m_color = Color(254, 101, 0); break;
        case 10:
        case 51:
            text = m_name + " says:\n";
            m_color = Color(95, 247, 247);
            break;
        // The messages are still shown, without a name line and in the colour set before.
        default: g_logger.warning("Unknown speak type: {}", int(m_mode)); break;
    }
    // The block shows the newest messages that fit in what a text draws, oldest of them first:
    // past that length the text is cut, and the cut would fall on the newest lines. Messages
    // left out still last their time.
    if (m_messages.empty()) {
        m_cachedText.setText(text);
        m_cachedText.wrapText(MaxLineWidth);
        return;
    }
    // Starts from the newest message, which is taken whatever its length, and walks back while the
    // next older one and its line break fit. With a limit of 100, a 12-byte name line and messages
    // of 50, 40 and 30 bytes, the length goes 42, then 83; the oldest would make 134, so first
    // stays at 1. The empty queue has returned above, so size() - 1 cannot wrap round.
    size_t first = m_messages.size() - 1;
    size_t length = text.size() + m_messages[first].first.size();
    while (first > 0 && length + 1 + m_messages[first - 1].first.size() <= CachedText::MaxDrawnLength)
        length += 1 + m_messages[--first].first.size();
    const size_t head = text.size();
    for (;; ++first) {
        // Cuts back to the name line, so a retry does not keep the messages of the previous try.
        text.resize(head);
        for (size_t i = first; i < m_messages.size(); ++i) {
            if (i > first)
                text += '\n';
            text += m_messages[i].first;
        }
        m_cachedText.setText(text);
        m_cachedText.wrapText(MaxLineWidth);
        // Wrapping adds line breaks: one message fewer while the block still runs past the cut.
        if (first + 1 >= m_messages.size() || m_cachedText.getText().size() <= CachedText::MaxDrawnLength)
            break;
    }
}

void StaticText::scheduleUpdate()
{
    // Expiries need not rise along the queue. If the front lasts until 10000 and a shorter message
    // behind it until 4000, the second waits for the first; its delay of -6000 then becomes 0 and
    // it goes at the dispatcher's next chance.
    const int64_t delay = std::clamp<int64_t>(m_messages.front().second - g_clock.millis(), 0,
                                              std::numeric_limits<int32_t>::max());
    // The text keeps its event: a strong capture would make a cycle that outlives every other
    // holder (and the program's end, when the dispatcher drops its queue).
    const std::weak_ptr<StaticText> weak = std::static_pointer_cast<StaticText>(shared_from_this());
    m_updateEvent = g_dispatcher.scheduleEvent(
        [weak] {
            if (const auto self = weak.lock())
                self->update();
        },
        int(delay));
}

// Drops the front without looking at the clock, relying on the event having been timed for it.
void StaticText::update()
{
    {
        std::lock_guard lock(m_mutex);
        // The event has fired; while the pointer is set, addMessage would take it as still pending
        // and schedule nothing.
        m_updateEvent.reset();
        if (m_messages.empty())
            return;
        m_messages.pop_front();
        if (!m_messages.empty()) {
            compose();
            scheduleUpdate();
            return;
        }
    }
    // The strong capture keeps the text alive until the removal task has run, and is released with
    // that task.
    const auto self = std::static_pointer_cast<StaticText>(shared_from_this());
    g_textDispatcher.addEvent([self] {
        // A message accepted after the last one expired keeps the text on the map.
        if (!self->hasMessages())
            g_map.removeStaticText(self);
    });
}

Rect StaticText::getTextRect(const Point& dest, const Rect& parentRect) const
{
    std::lock_guard lock(m_mutex);
    return textRect(dest, parentRect);
}

// Centres the block on the point, shifted right by 20 / scale, with its bottom about 5 / scale
// below it. For the point (100, 100) and a 60 by 20 block, the corner is (90, 85) at scale 1 and
// (80, 82) at scale 2, as 2.5 is truncated.
Rect StaticText::textRect(const Point& dest, const Rect& parentRect) const
{
    const float scale = staticTextScale();
    const Size size = m_cachedText.getTextSize();
    const int w = size.width();
    const int h = size.height();
    Rect rect(dest.x - w / 2 + int(20 / scale), dest.y + int(5 / scale) - h, w, h);
    // Only an unscaled block is pushed back inside the parent. Left and top are corrected last, so
    // a block larger than the parent keeps its beginning in view and runs over on the right or
    // bottom.
    if (scale == 1.0f && (w != 0 || h != 0) && !parentRect.isEmpty()) {
        if (rect.right() > parentRect.right())
            rect.translate(Point(parentRect.right() - rect.right(), 0));
        if (rect.bottom() > parentRect.bottom())
            rect.translate(Point(0, parentRect.bottom() - rect.bottom()));
        if (rect.left() < parentRect.left())
            rect.translate(Point(parentRect.left() - rect.left(), 0));
        if (rect.top() < parentRect.top())
            rect.translate(Point(0, parentRect.top() - rect.top()));
    }
    return rect;
}

void StaticText::drawText(const Point& dest, const Rect& parentRect)
{
    std::lock_guard lock(m_mutex);
    m_cachedText.draw(textRect(dest, parentRect), m_color);
}

void StaticText::releaseDrawing()
{
    std::lock_guard lock(m_mutex);
    m_cachedText.releaseLayout();
}

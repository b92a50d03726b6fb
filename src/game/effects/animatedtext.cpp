#include "game/effects/animatedtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/runtime/eventdispatcher.h"
#include "game/map/map.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/values/appview.h"
#include "util/numeric.h"

namespace {

// Saturating sums: a hostile offset or screen point must not overflow.
int addClamped(int a, int b) { return stdext::saturating_int(int64_t(a) + int64_t(b)); }

} // namespace

AnimatedText::AnimatedText(std::string_view text, int colorIndex)
{
    m_cachedText.setFont(g_gameConfig.getAnimatedTextFont());
    m_cachedText.setAlign(Fw::AlignLeft);
    m_cachedText.setText(text);
    m_color = Color::from8bit(colorIndex);
}

AnimatedText::~AnimatedText() = default;

int64_t AnimatedText::duration() { return std::max<int64_t>(1, g_gameConfig.getAnimatedTextDuration()); }

float AnimatedText::scale()
{
    const float s = g_appView.getAnimatedTextScale();
    return std::isfinite(s) && s > 0.0f ? s : 1.0f;
}

std::string AnimatedText::getText() const
{
    const std::lock_guard lock(m_mutex);
    return m_cachedText.getText();
}

Point AnimatedText::getOffset() const
{
    const std::lock_guard lock(m_mutex);
    return m_offset;
}

Position AnimatedText::getPosition() const
{
    const std::lock_guard lock(m_mutex);
    return m_position;
}

void AnimatedText::setOffset(const Point& offset)
{
    const std::lock_guard lock(m_mutex);
    m_offset = offset;
}

void AnimatedText::setPosition(const Position& position)
{
    const std::lock_guard lock(m_mutex);
    m_position = position;
}

void AnimatedText::onAppear()
{
    m_animationTimer.restart();
    int64_t lifetime = duration();
    if (g_appView.shouldOptimize())
        lifetime /= 2;
    // A weak hold: the text keeps its event, and a listed text is held by the list anyway.
    const std::weak_ptr<AnimatedText> weak = std::static_pointer_cast<AnimatedText>(shared_from_this());
    cancelRemoval();
    m_removal = g_textDispatcher.scheduleEvent(
        [weak] {
            if (const auto self = weak.lock())
                g_map.removeAnimatedText(self);
        },
        int(lifetime));
}

void AnimatedText::cancelRemoval()
{
    if (const ScheduledEventPtr removal = std::move(m_removal))
        removal->cancel();
}

bool AnimatedText::parseInteger(std::string_view text, int64_t& value)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-' ? i != 0 : (c < '0' || c > '9'))
            return false;
    }
    // The leading number: "" and "-" read 0, "-5-" never gets here (its second '-').
    value = 0;
    if (text.empty() || text == "-")
        return true;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // A number beyond 64 bits is not merged.
    return error != std::errc::result_out_of_range;
}

bool AnimatedText::merge(const AnimatedTextPtr& other)
{
    if (!other || other.get() == this)
        return false;
    if (m_color.rgba() != other->m_color.rgba())
        return false;
    if (m_cachedText.getFont() != other->m_cachedText.getFont())
        return false;
    if (double(getAge()) > double(duration()) / 2.5)
        return false;

    int64_t mine = 0, theirs = 0;
    if (!parseInteger(m_cachedText.getText(), mine) || !parseInteger(other->getText(), theirs))
        return false;
    // 64 bits: "2147483647" and "1" make "2147483648"; sums beyond 64 bits saturate.
    int64_t sum = 0;
    if (__builtin_add_overflow(mine, theirs, &sum))
        sum = mine > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    const std::string text = fmt::format("{}", sum);
    const std::lock_guard lock(m_mutex);
    m_cachedText.setText(text);
    return true;
}

bool AnimatedText::getDrawRect(const Point& dest, const Rect& visibleRect, Rect& rect, Color& color) const
{
    const float s = scale();
    const int64_t durationMs = duration();
    const float d = float(durationMs);
    const float t = float(getAge());
    const Size size = m_cachedText.getTextSize();
    const int w = size.width();
    const int h = size.height();
    const Point offset = getOffset();

    float xf = 24.0f / s - float(w) * 0.5f + float(dest.x);
    if (g_gameFeatures.getFeature(Lmr::FeatureAnimatedTextDrift)) {
        const float squared = float(durationMs * durationMs);
        xf = float(stdext::saturating_int(double(xf))) - (8.0f * s * t * t / squared + 4.0f * s * t / d);
    }
    int x = addClamped(offset.x, stdext::saturating_int(double(xf)));
    int y = addClamped(offset.y, stdext::saturating_int(double(8.0f / s - 48.0f * s * t / d + float(dest.y))));

    const int lastX = addClamped(x, w - 1);
    const int lastY = addClamped(y, h - 1);
    const auto inside = [](int v, int low, int high) { return v >= low && v <= high; };
    if (!inside(x, visibleRect.left(), visibleRect.right()) ||
        !inside(lastX, visibleRect.left(), visibleRect.right()) ||
        !inside(y, visibleRect.top(), visibleRect.bottom()) || !inside(lastY, visibleRect.top(), visibleRect.bottom()))
        return false;

    if (s != 1.0f) {
        // The pool's scale factor S puts the text back where it was computed.
        const float k = 1.0f - 1.0f / s;
        x = stdext::saturating_int(double(float(x) - float(x) * k));
        y = stdext::saturating_int(double(float(y) - float(y) * k));
    }

    color = m_color;
    const float fadeStart = float(double(durationMs) / 1.2);
    if (t > fadeStart)
        // Scaled by the colour's own alpha: a transparent text stays transparent as it fades.
        color.setAlpha(m_color.aF() * std::clamp(1.0f - (t - fadeStart) / (d - fadeStart), 0.0f, 1.0f));
    rect = Rect(x, y, w, h);
    return true;
}

void AnimatedText::drawText(const Point& dest, const Rect& visibleRect)
{
    Rect rect;
    Color color;
    if (getDrawRect(dest, visibleRect, rect, color))
        m_cachedText.draw(rect, color);
}

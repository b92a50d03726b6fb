/*
 * Runs a timed progress and draws it as a sweep around the centre of the widget. start() resets
 * the state and calls update(), which derives elapsed time and percent from the clock, reports to
 * Lua and schedules the next step until the duration is reached. The pending event and the running
 * flag together tell whether a run is active and who continues it, so they must be changed in the
 * order used here. Lua handlers run in the middle of these methods and may call back into them.
 */
#include "game/view/uiprogressrect.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/runtime/clock.h"
#include "app/runtime/eventdispatcher.h"
#include "graphics/drawpoolmanager.h"
#include "luml/lumlnode.h"

UIProgressRect::~UIProgressRect() { stop(); }

void UIProgressRect::setPercent(float percent)
{
    // Must come before the clamp, which lets NaN through; a stored NaN equals nothing, so each
    // later call would repaint. Infinity also becomes 0, not 100.
    if (!std::isfinite(percent))
        percent = 0.0f;
    percent = std::clamp(percent, 0.0f, 100.0f);
    if (percent == m_percent)
        return;
    m_percent = percent;
    repaint();
}

void UIProgressRect::showTime(bool show)
{
    if (show == m_showTime)
        return;
    m_showTime = show;
    // Switching the text on during a run fills it at once instead of waiting for the next step.
    // The comparison guards the unsigned subtraction, as setDuration may have put the duration
    // below the time already elapsed.
    if (!show)
        setText("");
    else if (m_running)
        showRemaining(m_duration > m_elapsed ? m_duration - m_elapsed : 0);
}

void UIProgressRect::showProgress(bool show)
{
    if (show == m_showProgress)
        return;
    m_showProgress = show;
    repaint();
}

void UIProgressRect::setPercentReverse(bool reverse)
{
    if (reverse == m_percentReverse)
        return;
    m_percentReverse = reverse;
    repaint();
}

void UIProgressRect::start()
{
    // Cancels an earlier run's event, so two timers never drive the same widget.
    stop();
    // Nothing is scheduled here: both events are raised within this call and the widget never
    // counts as running.
    if (m_duration == 0) {
        setPercent(100.0f);
        if (m_showTime)
            setText("");
        callLuaField("onProgressUpdate", m_percent, 0, 0);
        callLuaField("onProgressFinish");
        return;
    }
    // Set before update(), which does nothing unless the widget is running.
    m_running = true;
    m_startTime = g_clock.millis();
    m_elapsed = 0;
    setPercent(0.0f);
    if (m_showTime)
        setText("");
    update();
}

void UIProgressRect::stop()
{
    if (m_timerEvent) {
        m_timerEvent->cancel();
        m_timerEvent = nullptr;
    }
    if (m_running) {
        m_running = false;
        // Keeps the value of the last step, not the time of this call, and caps it in case the
        // duration was shortened.
        m_elapsed = std::min(m_elapsed, m_duration);
    }
}

void UIProgressRect::update()
{
    if (!m_running)
        return;
    // A clock reading before the start counts as 0. The cap on the next line comes before the
    // narrowing to 32 bits and keeps the later subtraction from wrapping. For example, 2500 ms of
    // 10000 gives 25 percent and 7500 ms remaining.
    const int64_t run = std::max<int64_t>(0, g_clock.millis() - m_startTime);
    m_elapsed = uint32_t(std::min<int64_t>(m_duration, run));
    setPercent(m_duration == 0 ? 100.0f : float(m_elapsed) * 100.0f / float(m_duration));
    const uint32_t remaining = m_duration - m_elapsed;
    if (m_showTime)
        showRemaining(remaining);
    callLuaField("onProgressUpdate", m_percent, remaining, m_elapsed);
    // A handler may have stopped, restarted or destroyed the widget.
    if (!m_running || m_timerEvent)
        return;
    if (m_elapsed < m_duration) {
        scheduleNextUpdate();
    } else {
        // Stopped before the event, so a finish handler sees an idle widget and can call start()
        // without that run being cancelled here.
        stop();
        callLuaField("onProgressFinish");
    }
}

uint32_t UIProgressRect::getTimeElapsed() const
{
    // A running progress is measured from the clock, because the stored value is only as fresh as
    // the last step.
    if (!m_running)
        return std::min(m_elapsed, m_duration);
    const int64_t run = std::max<int64_t>(0, g_clock.millis() - m_startTime);
    return uint32_t(std::min<int64_t>(m_duration, run));
}

void UIProgressRect::scheduleNextUpdate()
{
    // Held weakly: a widget that scripts dropped or destroyed while it ran stops here instead
    // of being kept alive by its own timer and raising events for nobody.
    std::weak_ptr<UIWidget> weak = self();
    m_timerEvent = g_dispatcher.scheduleEvent(
        [weak] {
            // The locked pointer also keeps the widget alive until this step ends, even if a
            // handler drops the last other reference.
            const auto widget = std::static_pointer_cast<UIProgressRect>(weak.lock());
            if (!widget)
                return;
            // Cleared first, because update() takes a pending event after its handler call as a
            // sign of a restart and would schedule nothing more.
            widget->m_timerEvent = nullptr;
            if (widget->isDestroyed())
                widget->stop();
            else
                widget->update();
        },
        kUpdateInterval);
}

std::string UIProgressRect::formatRemaining(uint32_t remaining)
{
    if (remaining == 0)
        return {};
    const float seconds = float(remaining) / 1000.0f;
    // The format is chosen before rounding, so 9960 ms shows as "10.0s" and 999 ms as "1.00s".
    if (seconds >= 10.0f)
        return fmt::format("{:.0f}s", seconds);
    if (seconds >= 1.0f)
        return fmt::format("{:.1f}s", seconds);
    return fmt::format("{:.2f}s", seconds);
}

void UIProgressRect::showRemaining(uint32_t remaining)
{
    if (m_showTime)
        setText(formatRemaining(remaining), false);
}

// The outline is walked from the top centre: half the top side takes 12.5 percent, each full side
// 25 and the last half 12.5. The corners thus lie at 12.5, 37.5, 62.5 and 87.5, whatever the
// rectangle's proportions.
std::vector<std::pair<Point, Point>> UIProgressRect::sweepTriangles(const Rect& rect, float percent, bool reverse)
{
    std::vector<std::pair<Point, Point>> pieces;
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    const int cx = (x1 + x2) / 2;
    const float w = float(x2 - x1), h = float(y2 - y1);
    // The right half takes the odd pixel: a span of 31 splits into 16 on the right and 15 on the
    // left.
    const float rightHalf = float((x2 - x1) - (x2 - x1) / 2), leftHalf = float((x2 - x1) / 2);
    const float p = percent;
    const auto cut = [](float v) { return int(std::trunc(v)); };

    // Sides already passed give a whole triangle and the current side a partial one. At 25 percent
    // that is the whole first piece plus the right side down to half its height.
    if (reverse) {
        if (p >= 12.5f)
            pieces.push_back({{x2 + 1, y1}, {cx, y1}});
        else if (p > 0.0f)
            pieces.push_back({{cx + cut(rightHalf * p / 12.5f), y1}, {cx, y1}});
        if (p >= 37.5f)
            pieces.push_back({{x2 + 1, y2 + 1}, {x2 + 1, y1}});
        else if (p > 12.5f)
            pieces.push_back({{x2 + 1, y1 + cut(h * (p - 12.5f) / 25.0f)}, {x2 + 1, y1}});
        if (p >= 62.5f)
            pieces.push_back({{x1, y2 + 1}, {x2 + 1, y2 + 1}});
        else if (p > 37.5f)
            pieces.push_back({{x2 + 1 - cut(w * (p - 37.5f) / 25.0f), y2 + 1}, {x2 + 1, y2 + 1}});
        if (p >= 87.5f)
            pieces.push_back({{x1, y1}, {x1, y2 + 1}});
        else if (p > 62.5f)
            pieces.push_back({{x1, y2 + 1 - cut(h * (p - 62.5f) / 25.0f)}, {x1, y2 + 1}});
        if (p >= 100.0f)
            pieces.push_back({{cx, y1}, {x1, y1}});
        else if (p > 87.5f)
            pieces.push_back({{x1 + cut(leftHalf * (p - 87.5f) / 12.5f), y1}, {x1, y1}});
        return pieces;
    }

    // The whole part of the percent past a side's start mark.
    const auto past = [p](float mark) { return std::max(0.0f, std::trunc(p - mark)); };
    // Here the sides still ahead are whole and passed ones are left out. At 25 percent the first
    // piece is gone, and the right side starts at 12 / 25 of its height because 12.5 is cut to 12.
    // At 100 percent the list is empty.
    if (p < 12.5f)
        pieces.push_back({{x2 + 1, y1}, {cx + cut(rightHalf * past(0.0f) / 12.5f), y1}});
    if (p < 37.5f)
        pieces.push_back({{x2 + 1, y2 + 1}, {x2 + 1, y1 + cut(h * past(12.5f) / 25.0f)}});
    if (p < 62.5f)
        pieces.push_back({{x1, y2 + 1}, {x2 + 1 - cut(w * past(37.5f) / 25.0f), y2 + 1}});
    if (p < 87.5f)
        pieces.push_back({{x1, y1}, {x1, y2 + 1 - cut(h * past(62.5f) / 25.0f)}});
    if (p < 100.0f)
        pieces.push_back({{cx, y1}, {x1 + cut(leftHalf * past(87.5f) / 12.5f), y1}});
    return pieces;
}

void UIProgressRect::drawSelf(DrawPoolType drawPane)
{
    // The base drawSelf is not called, as the background colour serves the sweep here. The sweep
    // goes first so that image, border, icon and text lie over it.
    if (drawPane != DrawPoolType::Foreground)
        return;
    if (m_showProgress) {
        const Rect rect = getPaddingRect();
        const Point centre((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
        for (const auto& [first, second] : sweepTriangles(rect, m_percent, m_percentReverse))
            g_drawPool.addFilledTriangle(centre, first, second, m_backgroundColor);
    }
    drawImage(m_rect);
    drawBorder(m_rect);
    drawIcon(m_rect);
    drawText(m_rect);
}

void UIProgressRect::onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // No tag starts a run, and a percent set here is reset by start().
    for (const LUMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "percent")
            setPercent(node->value<float>());
        else if (tag == "duration")
            setDuration(uint32_t(node->value<int>()));
        else if (tag == "show-time")
            showTime(node->value<bool>());
        else if (tag == "show-progress")
            showProgress(node->value<bool>());
        else if (tag == "percent-reverse")
            setPercentReverse(node->value<bool>());
    }
}

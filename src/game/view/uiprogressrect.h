#pragma once

// UIProgressRect: a widget that shows a timed progress as a clock-hand sweep over its padding
// rectangle, in its background colour, with the remaining seconds as its text, and reports the
// progress to Lua ("onProgressUpdate" (percent, remaining ms, elapsed ms), "onProgressFinish").
// A running progress updates about ten times a second through a scheduled event of
// g_dispatcher; that event holds the widget weakly, so a widget that is destroyed or dropped
// while running stops and raises nothing more.
//
// Thread: the logic-and-draw thread (Lua, styles, the timer); drawSelf runs where the
// user-interface pool is filled and only reads the percent and the flags.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/runtime/scheduledevent.h"
#include "ui/uiwidget.h"

class UIProgressRect : public UIWidget
{
public:
    static constexpr int kUpdateInterval = 100;

    ~UIProgressRect() override;

    // Clamped to 0..100 (a non-finite value counts as 0); a changed value asks for a repaint.
    void setPercent(float percent);
    float getPercent() const { return m_percent; }
    // Only stored: a running progress uses it from its next update.
    void setDuration(uint32_t duration) { m_duration = duration; }
    uint32_t getDuration() const { return m_duration; }

    // Starts from 0 (a zero duration finishes at once).
    void start();
    // Cancels the pending update and freezes the elapsed time; raises nothing.
    void stop();
    // One step of a running progress; nothing otherwise.
    void update();
    // Milliseconds run so far, capped at the duration.
    uint32_t getTimeElapsed() const;

    void showTime(bool show);
    void showProgress(bool show);
    void setPercentReverse(bool reverse);
    void setShowTime(bool show) { showTime(show); }
    bool isShowingTime() const { return m_showTime; }
    void setShowProgress(bool show) { showProgress(show); }
    bool isShowingProgress() const { return m_showProgress; }
    bool isRunning() const { return m_running; }
    bool isPercentReverse() const { return m_percentReverse; }
    bool hasPendingUpdate() const { return m_timerEvent != nullptr; }

    // The remaining time as the widget shows it: "" for 0, "12s", "4.5s", "0.25s".
    static std::string formatRemaining(uint32_t remaining);
    // The sweep's triangles, each from the centre of `rect` to the two points given, for a
    // percent of 0..100: with reverse on the part from 0 up to the percent, otherwise the
    // part from the percent up to 100, walked clockwise from the top centre.
    static std::vector<std::pair<Point, Point>> sweepTriangles(const Rect& rect, float percent, bool reverse);

    void drawSelf(DrawPoolType drawPane) override;

protected:
    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;

private:
    void scheduleNextUpdate();
    void showRemaining(uint32_t remaining);

    float m_percent = 0.0f;
    ScheduledEventPtr m_timerEvent;
    uint32_t m_duration = 0;
    uint32_t m_elapsed = 0;
    int64_t m_startTime = 0;
    bool m_showTime = true;
    bool m_showProgress = true;
    bool m_running = false;
    bool m_percentReverse = false;
};

using UIProgressRectPtr = std::shared_ptr<UIProgressRect>;

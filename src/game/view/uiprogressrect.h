#pragma once

// A widget that shows a timed progress. Its drawing and its timer come later; for now the
// state it starts with and its plain accessors. Logic thread.

#include <cstdint>
#include <memory>

#include "app/runtime/scheduledevent.h"
#include "ui/uiwidget.h"

class UIProgressRect : public UIWidget
{
public:
    float getPercent() const { return m_percent; }
    uint32_t getDuration() const { return m_duration; }
    void setShowTime(bool show) { m_showTime = show; }
    bool isShowingTime() const { return m_showTime; }
    void setShowProgress(bool show) { m_showProgress = show; }
    bool isShowingProgress() const { return m_showProgress; }
    bool isRunning() const { return m_running; }
    void setPercentReverse(bool reverse) { m_percentReverse = reverse; }
    bool isPercentReverse() const { return m_percentReverse; }

protected:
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

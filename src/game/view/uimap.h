#pragma once

// The game map panel in its present form: a widget that fills no pool and shows no lights.
// The client finds it under the id "gameMapPanel" and asks it to prepare and draw each frame;
// the map view gives it those answers later. Logic thread; draw may run on pool tasks.

#include <memory>

#include "game/view/mapview.h"
#include "graphics/declarations.h"
#include "ui/uiwidget.h"

class UIMap : public UIWidget
{
public:
    using UIWidget::draw;

    // Brings the map view up to date with the panel and prepares the frame.
    void updateMapView() {}
    void preLoad() {}
    // Fills one draw pool from the map view.
    void draw(DrawPoolType /*type*/) {}
    bool isDrawingLights() const { return false; }
    // The panel's map view; none in this form.
    const MapViewPtr& getMapView() const { return m_mapView; }

private:
    MapViewPtr m_mapView;
};

using UIMapPtr = std::shared_ptr<UIMap>;

#pragma once

// A widget that shows one missile in one direction. Setters, styles and Lua run on the
// logic-and-draw thread; drawSelf on the thread filling the UI pool.

#include <cstdint>
#include <memory>
#include <string>

#include "game/declarations.h"
#include "game/values/position.h"
#include "ui/uiwidget.h"

class Missile;
using MissilePtr = std::shared_ptr<Missile>;

class UIMissile : public UIWidget
{
public:
    UIMissile();

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;

    // Makes or changes the own missile (0 drops it), facing south, with the widget's shader.
    void setMissileId(int id);
    void setMissile(const MissilePtr& missile) { m_missile = missile; }
    void clearMissile() { setMissileId(0); }
    int getMissileId() const;
    const MissilePtr& getMissile() const { return m_missile; }
    // The missile's direction; without a missile nothing is kept and 8 is answered.
    void setDirection(Lmr::Direction direction);
    Lmr::Direction getDirection() const;
    void setMissileVisible(bool visible) { m_missileVisible = visible; }
    bool isMissileVisible() const { return m_missileVisible; }
    void setVirtual(bool isVirtual) { m_virtual = isVirtual; }
    bool isVirtual() const { return m_virtual; }

    void onStyleApply(std::string_view styleName, const LUMLNodePtr& styleNode) override;

private:
    std::string m_shaderName;
    MissilePtr m_missile;
    bool m_virtual = false;
    bool m_missileVisible = true;
};

using UIMissilePtr = std::shared_ptr<UIMissile>;

#pragma once

// The base of every map object that effects, particles and widgets can be attached to (things
// and tiles). Its attachment data is made on demand; objects that never get an attachment pay
// one null pointer. Logic thread only, except the drawing calls, which the parallel draw tasks
// make too while the logic thread waits for them (they read the lists and never change them).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/declarations.h"
#include "game/values/position.h"
#include "lua/luaobject.h"
#include "util/geometry.h"

class LightSink;
class ParticleEffect;
using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

class AttachableObject : public LuaObject
{
public:
    AttachableObject();
    // A copy (an item's clone) gets attachment lists of its own holding the same effects and
    // particles of the same kinds; attached widgets are not copied, a widget has one owner.
    AttachableObject(const AttachableObject& other);
    AttachableObject& operator=(const AttachableObject&) = delete;
    ~AttachableObject() override;

    virtual LuaObjectPtr asLuaObject() = 0;
    virtual bool isTile() { return false; }
    virtual bool isThing() { return false; }
    virtual void beforeAttachEffect(const AttachedEffectPtr& /*effect*/) {}
    virtual void onAttachEffect(const AttachedEffectPtr& /*effect*/) {}
    virtual void onDetachEffect(const AttachedEffectPtr& /*effect*/) {}

    // ---- attached widgets ----
    // A widget floats over its owner on the game map; it has one owner, and the map lists it
    // with a weak hold on that owner. The widget hears "onAttached" and "onDetached" with the
    // owner; destroyed from elsewhere (Lua), it leaves its owner by itself.
    // The list, or a shared empty one when nothing was ever attached.
    const std::vector<UIWidgetPtr>& getAttachedWidgets() const;
    // Nothing for an empty pointer or a widget of this owner; a widget the map already lists
    // (another owner's) is refused with an error line.
    void attachWidget(const UIWidgetPtr& widget);
    // Takes the widget off ("onDetached" first, then the map destroys it); false when it is
    // not attached here.
    bool detachWidget(UIWidgetPtr widget);
    bool detachWidgetById(const std::string& id);
    UIWidgetPtr getAttachedWidgetById(const std::string& id) const;
    bool isWidgetAttached(const UIWidgetPtr& widget) const;
    // Destroys every attached widget, raising "onDetached" on each when callEvent is set.
    void clearAttachedWidgets(bool callEvent);

    // ---- attached effects ----
    // In attach order; a shared empty list before anything was attached.
    const std::vector<AttachedEffectPtr>& getAttachedEffects() const;
    // Appends the effect (the same one may stand twice); "onAttach" and the owner's hook run
    // at the next dispatcher poll, and an effect with a duration leaves after it.
    void attachEffect(const AttachedEffectPtr& effect);
    // The first entry of that effect (of that id) leaves with "onDetach".
    bool detachEffect(const AttachedEffectPtr& effect);
    bool detachEffectById(uint16_t id);
    AttachedEffectPtr getAttachedEffectById(uint16_t id) const;
    void clearAttachedEffects(bool ignoreLuaEvent = false);
    void clearTemporaryAttachedEffects();
    void clearPermanentAttachedEffects();
    // Turns the effects showing a creature or missile type to the direction.
    void setAttachedEffectDirection(Lmr::Direction direction);
    // Attached effects hiding their owner now.
    uint8_t getOwnerHiddenCount() const { return m_ownerHiddenCount; }
    bool isOwnerHidden() const { return m_ownerHiddenCount > 0; }

    // ---- attached particle effects ----
    // Running effects of the particle manager; one that leaves is removed from it as well.
    void attachParticleEffect(const std::string& name);
    bool detachParticleEffectByName(const std::string& name);
    void clearAttachedParticlesEffect();
    size_t getAttachedParticlesCount() const;

    // ---- drawing (any draw pass) ----
    // The effects whose current direction puts them under (onTop false) or over the owner;
    // an effect whose loop ran out is detached at the next poll.
    // Every thing of every drawn tile asks, and nearly none has anything attached: the test
    // stays inline and the work is out of line.
    void drawAttachedEffect(const Point& dest, const Point& destFollowing, LightSink* lightView, bool onTop)
    {
        if (m_data)
            drawAttachedEffects(dest, destFollowing, lightView, onTop);
    }
    void drawAttachedLightEffect(const Point& dest, LightSink* lightView)
    {
        if (m_data)
            drawAttachedLights(dest, lightView);
    }
    void drawAttachedParticlesEffect(const Point& dest)
    {
        if (m_data)
            drawAttachedParticles(dest);
    }
    // Whether anything was ever attached (the lists may since have emptied).
    bool hasAttachments() const { return m_data != nullptr; }

protected:
    // The attached effects, particles and widgets; filled by the attachment operations.
    struct Data;
    Data& getData();
    std::unique_ptr<Data> m_data;

private:
    void drawAttachedEffects(const Point& dest, const Point& destFollowing, LightSink* lightView, bool onTop);
    void drawAttachedLights(const Point& dest, LightSink* lightView);
    void drawAttachedParticles(const Point& dest);
    // The destructor's part for widgets: destroyed silently, on the logic thread (posted
    // there when the owner dies elsewhere, as in a draw task's tile list).
    void releaseAttachedWidgets();
    // The common leave step of every effect removal.
    void callOnDetach(const AttachedEffectPtr& effect, bool raisedHidden, bool callEvent);
    // Lets the effects and particles go: on the logic thread at once, otherwise posted there.
    void releaseEffectsAndParticles();
    std::shared_ptr<AttachableObject> selfPtr();

    uint8_t m_ownerHiddenCount = 0;
};

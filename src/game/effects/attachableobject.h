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
#include "game/map/position.h"
#include "lua/luaobject.h"
#include "util/geometry.h"

class LightView;
class ParticleEffect;
using ParticleEffectPtr = std::shared_ptr<ParticleEffect>;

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
    void drawAttachedEffect(const Point& dest, const Point& destFollowing, LightView* lightView, bool onTop);
    void drawAttachedLightEffect(const Point& dest, LightView* lightView);
    void drawAttachedParticlesEffect(const Point& dest);

protected:
    // The attached effects, particles and widgets; filled by the attachment operations.
    struct Data;
    Data& getData();
    std::unique_ptr<Data> m_data;

private:
    // The common leave step of every effect removal.
    void callOnDetach(const AttachedEffectPtr& effect, bool raisedHidden, bool callEvent);
    // Lets the effects and particles go: on the logic thread at once, otherwise posted there.
    void releaseEffectsAndParticles();
    std::shared_ptr<AttachableObject> selfPtr();

    uint8_t m_ownerHiddenCount = 0;
};

#include "game/effects/attachableobject.h"

#include <algorithm>
#include <utility>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "game/effects/attachedeffect.h"
#include "game/map/map.h"
#include "game/things/thingtype.h"
#include "game/values/appview.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/particleeffect.h"
#include "graphics/particlemanager.h"
#include "ui/uiwidget.h"
#include "util/thread.h"

struct AttachableObject::Data
{
    // ---- attached widgets: each at most once, in attach order; never copied ----
    std::vector<UIWidgetPtr> widgets;

    // ---- effects and particles ----
    std::vector<AttachedEffectPtr> effects;
    // Per entry of `effects`: whether its attach raised the owner's hidden count, so that only
    // its leave lowers it again.
    std::vector<bool> effectHidesOwner;
    std::vector<ParticleEffectPtr> particles;

    // The lists of a copy: the same effects, particles of the same kinds, widgets left out.
    std::unique_ptr<Data> cloneWithoutWidgets() const
    {
        auto copy = std::make_unique<Data>();
        copy->effects = effects;
        copy->effectHidesOwner = effectHidesOwner;
        // A particle effect runs for one owner: the copy gets its own, so that either owner
        // letting its particles go leaves the other's running.
        for (const ParticleEffectPtr& particle : particles) {
            if (const auto& type = particle->getEffectType())
                if (ParticleEffectPtr own = g_particles.createEffect(type->getName()))
                    copy->particles.push_back(std::move(own));
        }
        return copy;
    }
};

namespace {
const std::vector<AttachedEffectPtr> kNoEffects;
} // namespace

AttachableObject::AttachableObject() = default;

AttachableObject::AttachableObject(const AttachableObject& other)
    : LuaObject(other), m_data(other.m_data ? other.m_data->cloneWithoutWidgets() : nullptr),
      m_ownerHiddenCount(other.m_ownerHiddenCount)
{}

AttachableObject::~AttachableObject()
{
    releaseAttachedWidgets();
    if (m_data)
        releaseEffectsAndParticles();
}

// ---- attached widgets ----

namespace {

const std::vector<UIWidgetPtr> kNoWidgets;
const std::string kWidgetDestroyCallback = "attached-widget-destroy";

// Takes the widgets off the map (which destroys them) without telling anyone.
void releaseWidgets(const std::vector<UIWidgetPtr>& widgets)
{
    for (const UIWidgetPtr& widget : widgets) {
        widget->removeDestroyCallback(kWidgetDestroyCallback);
        g_map.removeAttachedWidgetFromObject(widget);
    }
}

} // namespace

const std::vector<UIWidgetPtr>& AttachableObject::getAttachedWidgets() const
{
    return m_data ? m_data->widgets : kNoWidgets;
}

bool AttachableObject::isWidgetAttached(const UIWidgetPtr& widget) const
{
    if (!widget || !m_data)
        return false;
    const auto& widgets = m_data->widgets;
    return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}

UIWidgetPtr AttachableObject::getAttachedWidgetById(const std::string& id) const
{
    for (const UIWidgetPtr& widget : getAttachedWidgets()) {
        if (widget->getId() == id)
            return widget;
    }
    return nullptr;
}

void AttachableObject::attachWidget(const UIWidgetPtr& widget)
{
    if (!widget || widget->isDestroyed() || isWidgetAttached(widget))
        return;
    if (g_map.isWidgetAttached(widget)) {
        g_logger.error("Failed to attach widget {}, this widget is already attached to map.", widget->getId());
        return;
    }
    widget->setDraggable(false);
    widget->setParent(g_appView.getGameMapWidget());
    if (!m_data)
        m_data = std::make_unique<Data>();
    m_data->widgets.push_back(widget);
    const LuaObjectPtr self = asLuaObject();
    g_map.addAttachedWidgetToObject(widget, std::static_pointer_cast<AttachableObject>(self));

    // Destroyed from elsewhere, the widget leaves this owner; the callback holds neither
    // (the widget holds the callback) and does nothing once the owner is gone. It is in place
    // before "onAttached", whose handler may destroy the widget at once.
    const std::weak_ptr<LuaObject> weakOwner = weak_from_this();
    const std::weak_ptr<UIWidget> weakWidget = widget;
    widget->addDestroyCallback(kWidgetDestroyCallback, [this, weakOwner, weakWidget] {
        const LuaObjectPtr owner = weakOwner.lock();
        const UIWidgetPtr destroyed = weakWidget.lock();
        if (owner && destroyed)
            detachWidget(destroyed);
    });
    widget->callField("onAttached", self);
}

bool AttachableObject::detachWidget(UIWidgetPtr widget)
{
    if (!widget || !m_data)
        return false;
    auto& widgets = m_data->widgets;
    const auto it = std::find(widgets.begin(), widgets.end(), widget);
    if (it == widgets.end())
        return false;
    // Off the list before any handler runs: "onDetached" may attach, detach or destroy.
    widgets.erase(it);
    widget->removeDestroyCallback(kWidgetDestroyCallback);
    widget->callField("onDetached", asLuaObject());
    g_map.removeAttachedWidgetFromObject(widget);
    return true;
}

bool AttachableObject::detachWidgetById(const std::string& id)
{
    if (!m_data)
        return false;
    auto& widgets = m_data->widgets;
    const auto it = std::find_if(widgets.begin(), widgets.end(),
                                 [&](const UIWidgetPtr& w) { return w->getId() == id; });
    if (it == widgets.end())
        return false;
    const UIWidgetPtr widget = *it;
    widgets.erase(it);
    widget->removeDestroyCallback(kWidgetDestroyCallback);
    // Told before the map destroys it: a destroyed widget has no handlers left to hear it.
    widget->callField("onDetached", asLuaObject());
    g_map.removeAttachedWidgetFromObject(widget);
    return true;
}

void AttachableObject::clearAttachedWidgets(bool callEvent)
{
    if (!m_data || m_data->widgets.empty())
        return;
    // Taken out whole: the handlers below find this owner's list empty.
    std::vector<UIWidgetPtr> widgets;
    widgets.swap(m_data->widgets);
    const LuaObjectPtr self = callEvent ? asLuaObject() : nullptr;
    for (const UIWidgetPtr& widget : widgets) {
        widget->removeDestroyCallback(kWidgetDestroyCallback);
        if (callEvent && !widget->isDestroyed())
            widget->callField("onDetached", self);
        g_map.removeAttachedWidgetFromObject(widget);
    }
}

void AttachableObject::releaseAttachedWidgets()
{
    if (!m_data || m_data->widgets.empty())
        return;
    std::vector<UIWidgetPtr> widgets;
    widgets.swap(m_data->widgets);
    // Widgets and the map belong to the logic thread.
    if (isOffLuaThread())
        g_dispatcher.addEvent([widgets = std::move(widgets)] { releaseWidgets(widgets); });
    else
        releaseWidgets(widgets);
}

// ---- attached effects: storage ----

AttachableObject::Data& AttachableObject::getData()
{
    if (!m_data)
        m_data = std::make_unique<Data>();
    return *m_data;
}

std::shared_ptr<AttachableObject> AttachableObject::selfPtr()
{
    return std::static_pointer_cast<AttachableObject>(shared_from_this());
}

void AttachableObject::releaseEffectsAndParticles()
{
    // The hooks are the empty defaults here (the derived parts are gone) and no Lua event is
    // raised while an object dies: the leave steps only keep the count right.
    std::vector<AttachedEffectPtr> effects = std::move(m_data->effects);
    std::vector<ParticleEffectPtr> particles = std::move(m_data->particles);
    m_data->effects.clear();
    m_data->effectHidesOwner.clear();
    m_data->particles.clear();
    m_ownerHiddenCount = 0;
    if (effects.empty() && particles.empty())
        return;
    if (isOffLuaThread()) {
        // Released by a draw task (its tile list): the particle manager and the effects' Lua
        // fields belong to the logic thread.
        g_dispatcher.addEvent([effects = std::move(effects), particles = std::move(particles)] {
            for (const ParticleEffectPtr& particle : particles)
                g_particles.removeEffect(particle);
        });
        return;
    }
    for (const ParticleEffectPtr& particle : particles)
        g_particles.removeEffect(particle);
}

// ---------------------------------------------------------------------------------------------
// attached effects

const std::vector<AttachedEffectPtr>& AttachableObject::getAttachedEffects() const
{
    return m_data ? m_data->effects : kNoEffects;
}

void AttachableObject::attachEffect(const AttachedEffectPtr& effect)
{
    if (!effect)
        return;
    beforeAttachEffect(effect);
    bool raised = false;
    if (effect->isHidingOwner() && m_ownerHiddenCount < 255) {
        ++m_ownerHiddenCount;
        raised = true;
    }
    const auto self = selfPtr();
    if (effect->getDuration() != 0)
        g_dispatcher.scheduleEvent([self, effect] { self->detachEffect(effect); }, effect->getDuration());
    Data& data = getData();
    data.effects.push_back(effect);
    data.effectHidesOwner.push_back(raised);
    g_dispatcher.addEvent([self, effect] {
        self->onAttachEffect(effect);
        effect->callLuaField("onAttach", self->asLuaObject());
    });
}

void AttachableObject::callOnDetach(const AttachedEffectPtr& effect, bool raisedHidden, bool callEvent)
{
    if (raisedHidden && m_ownerHiddenCount > 0)
        --m_ownerHiddenCount;
    onDetachEffect(effect);
    if (callEvent)
        effect->callLuaField("onDetach", asLuaObject());
}

bool AttachableObject::detachEffect(const AttachedEffectPtr& effect)
{
    if (!m_data || !effect)
        return false;
    auto& list = m_data->effects;
    const auto it = std::find(list.begin(), list.end(), effect);
    if (it == list.end())
        return false;
    // Out of the list before the leave step: a handler may change the list.
    const size_t index = size_t(it - list.begin());
    const AttachedEffectPtr taken = std::move(list[index]);
    const bool raised = m_data->effectHidesOwner[index];
    list.erase(list.begin() + std::ptrdiff_t(index));
    m_data->effectHidesOwner.erase(m_data->effectHidesOwner.begin() + std::ptrdiff_t(index));
    callOnDetach(taken, raised, true);
    return true;
}

bool AttachableObject::detachEffectById(uint16_t id)
{
    const AttachedEffectPtr effect = getAttachedEffectById(id);
    return effect && detachEffect(effect);
}

AttachedEffectPtr AttachableObject::getAttachedEffectById(uint16_t id) const
{
    if (!m_data)
        return nullptr;
    for (const AttachedEffectPtr& effect : m_data->effects)
        if (effect->getId() == id)
            return effect;
    return nullptr;
}

void AttachableObject::clearAttachedEffects(bool ignoreLuaEvent)
{
    if (!m_data || m_data->effects.empty())
        return;
    // Taken out first: handlers that attach or detach during the leave steps meet a
    // consistent list.
    std::vector<AttachedEffectPtr> effects;
    std::vector<bool> hides;
    effects.swap(m_data->effects);
    hides.swap(m_data->effectHidesOwner);
    for (size_t i = 0; i < effects.size(); ++i)
        callOnDetach(effects[i], hides[i], !ignoreLuaEvent);
}

namespace {
// Takes the entries whose permanence is `permanent` out of the lists, keeping both orders.
void takeByPermanence(std::vector<AttachedEffectPtr>& effects, std::vector<bool>& hides, bool permanent,
                      std::vector<AttachedEffectPtr>& takenEffects, std::vector<bool>& takenHides)
{
    std::vector<AttachedEffectPtr> keptEffects;
    std::vector<bool> keptHides;
    for (size_t i = 0; i < effects.size(); ++i) {
        if (effects[i]->isPermanent() == permanent) {
            takenEffects.push_back(std::move(effects[i]));
            takenHides.push_back(hides[i]);
        } else {
            keptEffects.push_back(std::move(effects[i]));
            keptHides.push_back(hides[i]);
        }
    }
    effects = std::move(keptEffects);
    hides = std::move(keptHides);
}
} // namespace

void AttachableObject::clearTemporaryAttachedEffects()
{
    if (!m_data)
        return;
    std::vector<AttachedEffectPtr> taken;
    std::vector<bool> hides;
    takeByPermanence(m_data->effects, m_data->effectHidesOwner, false, taken, hides);
    for (size_t i = 0; i < taken.size(); ++i)
        callOnDetach(taken[i], hides[i], true);
}

void AttachableObject::clearPermanentAttachedEffects()
{
    if (!m_data)
        return;
    std::vector<AttachedEffectPtr> taken;
    std::vector<bool> hides;
    takeByPermanence(m_data->effects, m_data->effectHidesOwner, true, taken, hides);
    for (size_t i = 0; i < taken.size(); ++i)
        callOnDetach(taken[i], hides[i], true);
}

void AttachableObject::setAttachedEffectDirection(Lmr::Direction direction)
{
    if (!m_data)
        return;
    for (const AttachedEffectPtr& effect : m_data->effects) {
        const ThingType* type = effect->getThingType();
        if (type && (type->getCategory() == ThingCategoryCreature || type->getCategory() == ThingCategoryMissile))
            effect->setDirection(direction);
    }
}

// ---------------------------------------------------------------------------------------------
// attached particle effects

void AttachableObject::attachParticleEffect(const std::string& name)
{
    if (ParticleEffectPtr particle = g_particles.createEffect(name))
        getData().particles.push_back(std::move(particle));
}

bool AttachableObject::detachParticleEffectByName(const std::string& name)
{
    if (!m_data)
        return false;
    auto& list = m_data->particles;
    const auto it = std::find_if(list.begin(), list.end(), [&](const ParticleEffectPtr& p) {
        return p->getEffectType() && p->getEffectType()->getName() == name;
    });
    if (it == list.end())
        return false;
    const ParticleEffectPtr particle = *it;
    list.erase(it);
    g_particles.removeEffect(particle);
    return true;
}

void AttachableObject::clearAttachedParticlesEffect()
{
    if (!m_data)
        return;
    std::vector<ParticleEffectPtr> particles;
    particles.swap(m_data->particles);
    for (const ParticleEffectPtr& particle : particles)
        g_particles.removeEffect(particle);
}

size_t AttachableObject::getAttachedParticlesCount() const { return m_data ? m_data->particles.size() : 0; }

// ---------------------------------------------------------------------------------------------
// drawing

void AttachableObject::drawAttachedEffects(const Point& dest, const Point& destFollowing, LightSink* lightView,
                                           bool onTop)
{
    for (const AttachedEffectPtr& effect : m_data->effects) {
        effect->draw(effect->isFollowingOwner() ? destFollowing : dest, onTop, lightView, true);
        // The list is not changed while it is drawn: the finished effect leaves at the next
        // poll (a later event finds nothing to detach).
        if (effect->getLoop() == 0) {
            auto self = std::static_pointer_cast<AttachableObject>(weak_from_this().lock());
            if (self)
                g_dispatcher.addEvent([self = std::move(self), effect] { self->detachEffect(effect); });
        }
    }
}

void AttachableObject::drawAttachedLights(const Point& dest, LightSink* lightView)
{
    for (const AttachedEffectPtr& effect : m_data->effects)
        effect->drawLight(dest, lightView);
}

void AttachableObject::drawAttachedParticles(const Point& dest)
{
    if (m_data->particles.empty())
        return;
    g_drawPool.pushTransformMatrix();
    g_drawPool.translate(float(dest.x), float(dest.y));
    for (const ParticleEffectPtr& particle : m_data->particles)
        particle->render();
    g_drawPool.popTransformMatrix();
}

// The creature's paperdoll list: attaching in priority order, detaching, turning and the two
// drawing passes.

#include <algorithm>

#include "app/runtime/eventdispatcher.h"
#include "game/things/creature.h"
#include "game/things/paperdoll.h"

// Keeps m_paperdolls sorted by ascending priority, so both drawing passes, walking it front to
// back, reach low priorities first. Attaching queues its Lua callback on the dispatcher, while
// detaching and clearing call theirs directly, once the list has already changed. A paperdoll
// takes the creature's direction when attached and again in turnPaperdolls.
void Creature::attachPaperdoll(const PaperdollPtr& paperdoll)
{
    if (!paperdoll)
        return;
    paperdoll->setDirection(m_direction);
    // upper_bound places the newcomer behind its equals: with priorities 1, 3, 3, 5 a new 3 goes
    // in just before the 5, so equal priorities keep their order of attachment.
    const auto at =
        std::upper_bound(m_paperdolls.begin(), m_paperdolls.end(), paperdoll->getPriority(),
                         [](uint8_t priority, const PaperdollPtr& p) { return priority < p->getPriority(); });
    m_paperdolls.insert(at, paperdoll);
    g_dispatcher.addEvent([self = std::static_pointer_cast<Creature>(shared_from_this()), paperdoll] {
        paperdoll->callLuaField("onAttach", self);
    });
}

bool Creature::detachPaperdollById(uint16_t id)
{
    const auto it = std::find_if(m_paperdolls.begin(), m_paperdolls.end(),
                                 [id](const PaperdollPtr& p) { return p->getId() == id; });
    if (it == m_paperdolls.end())
        return false;
    // Copied, not referenced: the erase destroys the list's own pointer, and the paperdoll must
    // outlive it for the callback.
    const PaperdollPtr paperdoll = *it;
    m_paperdolls.erase(it);
    paperdoll->callLuaField("onDetach", std::static_pointer_cast<Creature>(shared_from_this()));
    return true;
}

bool Creature::detachPaperdollByPriority(uint8_t priority)
{
    std::vector<PaperdollPtr> removed;
    // Matches are only gathered here. Calling Lua inside the predicate would let a handler change
    // the list while erase_if is still walking it.
    std::erase_if(m_paperdolls, [&](const PaperdollPtr& p) {
        if (p->getPriority() != priority)
            return false;
        removed.push_back(p);
        return true;
    });
    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    for (const PaperdollPtr& p : removed)
        p->callLuaField("onDetach", self);
    return !removed.empty();
}

bool Creature::hasPaperdoll(uint16_t id) const { return getPaperdollById(id) != nullptr; }

PaperdollPtr Creature::getPaperdollById(uint16_t id) const
{
    // If several share an id, the one with the lowest priority is found, the same one
    // detachPaperdollById removes.
    for (const PaperdollPtr& p : m_paperdolls)
        if (p->getId() == id)
            return p;
    return nullptr;
}

void Creature::clearPaperdolls()
{
    // Handlers may attach again: the list is emptied before they run.
    std::vector<PaperdollPtr> removed;
    removed.swap(m_paperdolls);
    const auto self = std::static_pointer_cast<Creature>(shared_from_this());
    for (const PaperdollPtr& p : removed)
        p->callLuaField("onDetach", self);
}

void Creature::turnPaperdolls()
{
    for (const PaperdollPtr& p : m_paperdolls)
        if (p->getThingType())
            p->setDirection(m_direction);
}

void Creature::drawPaperdolls(const Point& dest, uint16_t animationPhase, bool mounted, bool onTop, bool drawThings,
                              const Color& color, LightSink* lightView)
{
    for (const PaperdollPtr& p : m_paperdolls)
        p->draw(dest, animationPhase, mounted, onTop, drawThings, color, lightView);
}

void Creature::drawPaperdollsLight(const Point& dest, bool mounted, LightSink* lightView)
{
    if (!lightView)
        return;
    for (const PaperdollPtr& p : m_paperdolls)
        p->drawLight(dest, mounted, lightView);
}

#pragma once

// Shared names of the game model: forward declarations and pointer types of its classes.
// Include this instead of the class headers where a name is enough.

#include <memory>
#include <vector>

class AnimatedText;
class AttachableObject;
class AttachedEffect;
class Container;
class Creature;
class Effect;
class Game;
class Item;
class LocalPlayer;
class Map;
class Monster;
class Npc;
class PhaseTimeline;
class Player;
class ProtocolGame;
class StaticText;
class Thing;
class ThingType;
class ThingTypeManager;
class Tile;

using AnimatedTextPtr = std::shared_ptr<AnimatedText>;
using AttachedEffectPtr = std::shared_ptr<AttachedEffect>;
using ContainerPtr = std::shared_ptr<Container>;
using CreaturePtr = std::shared_ptr<Creature>;
using EffectPtr = std::shared_ptr<Effect>;
using ItemPtr = std::shared_ptr<Item>;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
using MonsterPtr = std::shared_ptr<Monster>;
using NpcPtr = std::shared_ptr<Npc>;
using PlayerPtr = std::shared_ptr<Player>;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;
using StaticTextPtr = std::shared_ptr<StaticText>;
using ThingPtr = std::shared_ptr<Thing>;
using ThingTypePtr = std::shared_ptr<ThingType>;
using ThingTypeList = std::vector<ThingTypePtr>;
using TilePtr = std::shared_ptr<Tile>;

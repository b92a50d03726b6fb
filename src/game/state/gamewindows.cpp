// The game's raisers of the feature-window events: cyclopedia pages and inspection, highscores,
// bosstiary and bestiary. Each hands its arguments unchanged to one g_game event.
// Logic-and-draw thread.

#include "game/state/game.h"
#include "game/state/gameevents.h"
#include "game/state/windowrecordcasts.h"
#include "lua/luainterface.h"

// The event name is plain text that the compiler checks against nothing. The names don't derive
// from the methods by one rule: some begin with onParse, some with on or onUpdate, so a rename
// here has to be matched by hand wherever the string is listened for.
void Game::processCyclopediaCharacterGeneralStats(const CyclopediaCharacterGeneralStats& stats,
                                                  const std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>& skills,
                                                  const std::vector<std::tuple<uint8_t, uint16_t>>& values)
{
    gameevents::raise("onParseCyclopediaCharacterGeneralStats", stats, skills, values);
}

// Three of the lists (specialSkills, secondSkills and pairs) share one type, so swapping two of
// them still compiles and would silently hand a listener the wrong table. The order of the raise
// is the contract: record, mitigation, then the lists as declared.
void Game::processCyclopediaCharacterCombatStats(const CyclopediaCharacterCombatStats& stats, double mitigation,
                                                 const std::vector<std::tuple<uint8_t, uint16_t>>& specialSkills,
                                                 const std::vector<std::tuple<uint8_t, uint16_t>>& secondSkills,
                                                 const std::vector<uint16_t>& values,
                                                 const std::vector<std::tuple<uint8_t, uint16_t>>& pairs,
                                                 const std::vector<std::tuple<uint16_t, uint16_t>>& wordPairs)
{
    gameevents::raise("onParseCyclopediaCharacterCombatStats", stats, mitigation, specialSkills, secondSkills, values,
                      pairs, wordPairs);
}

// No check for an empty list: a character without deaths still raises the event, so a listener can
// clear what it showed before.
void Game::processCyclopediaCharacterRecentDeaths(const std::vector<CyclopediaRecentDeath>& deaths)
{
    gameevents::raise("onCyclopediaCharacterRecentDeaths", deaths);
}

void Game::processCyclopediaCharacterRecentKills(const std::vector<CyclopediaRecentKill>& kills)
{
    gameevents::raise("onCyclopediaCharacterRecentKills", kills);
}

// Raised without comparing to an earlier summary; the same summary twice raises the event twice.
void Game::processCyclopediaCharacterItemSummary(const CyclopediaCharacterItemSummary& summary)
{
    gameevents::raise("onUpdateCyclopediaCharacterItemSummary", summary);
}

void Game::processCyclopediaCharacterAppearances(const CyclopediaAppearanceColors& colors,
                                                 const std::vector<CyclopediaOutfit>& outfits,
                                                 const std::vector<CyclopediaMount>& mounts,
                                                 const std::vector<CyclopediaFamiliar>& familiars)
{
    gameevents::raise("onParseCyclopediaCharacterAppearances", colors, outfits, mounts, familiars);
}

void Game::processCyclopediaCharacterInspection(const PlayerInspection& inspection)
{
    gameevents::raise("onParseCyclopediaCharacterInspection", inspection);
}

// The three leading bytes have the same type and neutral names, so only their position tells them
// apart. Keep the order first, second, third from the caller through to the event.
void Game::processCyclopediaCharacterBadges(uint8_t first, uint8_t second, uint8_t third, const std::string& text,
                                            const std::vector<std::tuple<uint32_t, std::string>>& badges)
{
    gameevents::raise("onParseCyclopediaCharacterBadges", first, second, third, text, badges);
}

void Game::processCyclopediaCharacterOffenceStats(const CyclopediaCharacterOffenceStats& stats)
{
    gameevents::raise("onCyclopediaCharacterOffenceStats", stats);
}

void Game::processCyclopediaCharacterDefenceStats(const CyclopediaCharacterDefenceStats& stats)
{
    gameevents::raise("onCyclopediaCharacterDefenceStats", stats);
}

void Game::processCyclopediaCharacterMiscStats(const CyclopediaCharacterMiscStats& stats)
{
    gameevents::raise("onCyclopediaCharacterMiscStats", stats);
}

void Game::processItemDetail(const ItemDetail& detail) { gameevents::raise("onParseItemDetail", detail); }

// The id goes first and the state second. Both are integers, so an exchange of the two would be
// converted without an error and a large id cut to one byte.
void Game::processInspectionState(uint32_t id, uint8_t state) { gameevents::raise("onInspectionState", id, state); }

// Ten arguments reach the event by position. The two texts, the two bytes, and page with
// totalPages are neighbours of equal type, where a swap goes unnoticed by the compiler. An entry
// is a tuple of eight unnamed fields, so adding or moving a field changes what its readers find at
// each place after it.
void Game::processHighscores(
    const std::string& firstText, const std::string& secondText, uint8_t firstByte, uint8_t secondByte,
    const std::vector<std::tuple<uint32_t, std::string>>& vocations,
    const std::vector<std::tuple<uint8_t, std::string>>& categories, uint16_t page, uint16_t totalPages,
    const std::vector<
        std::tuple<uint32_t, std::string, std::string, uint8_t, std::string, uint16_t, uint8_t, uint64_t>>& entries,
    uint32_t timestamp)
{
    gameevents::raise("onProcessHighscores", firstText, secondText, firstByte, secondByte, vocations, categories, page,
                      totalPages, entries, timestamp);
}

// The event is called onParseSendBosstiary, not after the method; searching for "BosstiaryInfo"
// does not find its listeners.
void Game::processBosstiaryInfo(const std::vector<BosstiaryInfo>& bosses)
{
    gameevents::raise("onParseSendBosstiary", bosses);
}

void Game::processBosstiarySlots(const BosstiarySlotsData& slots) { gameevents::raise("onParseBosstiarySlots", slots); }

void Game::processParseBestiaryRaces(const std::vector<BestiaryRaceData>& races)
{
    gameevents::raise("onParseBestiaryRaces", races);
}

// The points come last and are sent even when the monster list is empty, so an empty category
// still delivers its name and the points.
void Game::processParseBestiaryOverview(const std::string& categoryName,
                                        const std::vector<BestiaryOverviewMonster>& monsters,
                                        uint16_t animusMasteryPoints)
{
    gameevents::raise("onParseBestiaryOverview", categoryName, monsters, animusMasteryPoints);
}

// Carries one record for one monster, unlike the race and overview events above, which carry whole
// lists.
void Game::processUpdateBestiaryMonsterData(const BestiaryMonsterData& data)
{
    gameevents::raise("onUpdateBestiaryMonsterData", data);
}

void Game::processUpdateBestiaryCharmsData(const BestiaryCharmsData& data)
{
    gameevents::raise("onUpdateBestiaryCharmsData", data);
}

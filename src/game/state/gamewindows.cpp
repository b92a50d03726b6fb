// The game's raisers of the feature-window events: cyclopedia pages and inspection, highscores,
// bosstiary and bestiary. Each hands its arguments unchanged to one g_game event.
// Logic-and-draw thread.

#include "game/state/game.h"
#include "game/state/windowrecordcasts.h"
#include "lua/luainterface.h"

namespace gamewindows {

template<typename... T>
void raiseWindowEvent(std::string_view event, const T&... args)
{
    g_lua.callGlobalField("g_game", event, args...);
}

} // namespace gamewindows

void Game::processCyclopediaCharacterGeneralStats(const CyclopediaCharacterGeneralStats& stats,
                                                  const std::vector<std::tuple<uint16_t, uint16_t, uint16_t>>& skills,
                                                  const std::vector<std::tuple<uint8_t, uint16_t>>& values)
{
    gamewindows::raiseWindowEvent("onParseCyclopediaCharacterGeneralStats", stats, skills, values);
}

void Game::processCyclopediaCharacterCombatStats(const CyclopediaCharacterCombatStats& stats, double mitigation,
                                                 const std::vector<std::tuple<uint8_t, uint16_t>>& specialSkills,
                                                 const std::vector<std::tuple<uint8_t, uint16_t>>& secondSkills,
                                                 const std::vector<uint16_t>& values,
                                                 const std::vector<std::tuple<uint8_t, uint16_t>>& pairs,
                                                 const std::vector<std::tuple<uint16_t, uint16_t>>& wordPairs)
{
    gamewindows::raiseWindowEvent("onParseCyclopediaCharacterCombatStats", stats, mitigation, specialSkills,
                                  secondSkills, values, pairs, wordPairs);
}

void Game::processCyclopediaCharacterRecentDeaths(const std::vector<CyclopediaRecentDeath>& deaths)
{
    gamewindows::raiseWindowEvent("onCyclopediaCharacterRecentDeaths", deaths);
}

void Game::processCyclopediaCharacterRecentKills(const std::vector<CyclopediaRecentKill>& kills)
{
    gamewindows::raiseWindowEvent("onCyclopediaCharacterRecentKills", kills);
}

void Game::processCyclopediaCharacterItemSummary(const CyclopediaCharacterItemSummary& summary)
{
    gamewindows::raiseWindowEvent("onUpdateCyclopediaCharacterItemSummary", summary);
}

void Game::processCyclopediaCharacterAppearances(const CyclopediaAppearanceColors& colors,
                                                 const std::vector<CyclopediaOutfit>& outfits,
                                                 const std::vector<CyclopediaMount>& mounts,
                                                 const std::vector<CyclopediaFamiliar>& familiars)
{
    gamewindows::raiseWindowEvent("onParseCyclopediaCharacterAppearances", colors, outfits, mounts, familiars);
}

void Game::processCyclopediaCharacterInspection(const PlayerInspection& inspection)
{
    gamewindows::raiseWindowEvent("onParseCyclopediaCharacterInspection", inspection);
}

void Game::processCyclopediaCharacterBadges(uint8_t first, uint8_t second, uint8_t third, const std::string& text,
                                            const std::vector<std::tuple<uint32_t, std::string>>& badges)
{
    gamewindows::raiseWindowEvent("onParseCyclopediaCharacterBadges", first, second, third, text, badges);
}

void Game::processCyclopediaCharacterOffenceStats(const CyclopediaCharacterOffenceStats& stats)
{
    gamewindows::raiseWindowEvent("onCyclopediaCharacterOffenceStats", stats);
}

void Game::processCyclopediaCharacterDefenceStats(const CyclopediaCharacterDefenceStats& stats)
{
    gamewindows::raiseWindowEvent("onCyclopediaCharacterDefenceStats", stats);
}

void Game::processCyclopediaCharacterMiscStats(const CyclopediaCharacterMiscStats& stats)
{
    gamewindows::raiseWindowEvent("onCyclopediaCharacterMiscStats", stats);
}

void Game::processItemDetail(const ItemDetail& detail) { gamewindows::raiseWindowEvent("onParseItemDetail", detail); }

void Game::processInspectionState(uint32_t id, uint8_t state)
{
    gamewindows::raiseWindowEvent("onInspectionState", id, state);
}

void Game::processHighscores(const std::string& firstText, const std::string& secondText, uint8_t firstByte,
                             uint8_t secondByte, const std::vector<std::tuple<uint32_t, std::string>>& vocations,
                             const std::vector<std::tuple<uint8_t, std::string>>& categories, uint16_t page,
                             uint16_t totalPages,
                             const std::vector<std::tuple<uint32_t, std::string, std::string, uint8_t, std::string,
                                                          uint16_t, uint8_t, uint64_t>>& entries,
                             uint32_t timestamp)
{
    gamewindows::raiseWindowEvent("onProcessHighscores", firstText, secondText, firstByte, secondByte, vocations,
                                  categories, page, totalPages, entries, timestamp);
}

void Game::processBosstiaryInfo(const std::vector<BosstiaryInfo>& bosses)
{
    gamewindows::raiseWindowEvent("onParseSendBosstiary", bosses);
}

void Game::processBosstiarySlots(const BosstiarySlotsData& slots)
{
    gamewindows::raiseWindowEvent("onParseBosstiarySlots", slots);
}

void Game::processParseBestiaryRaces(const std::vector<BestiaryRaceData>& races)
{
    gamewindows::raiseWindowEvent("onParseBestiaryRaces", races);
}

void Game::processParseBestiaryOverview(const std::string& categoryName,
                                        const std::vector<BestiaryOverviewMonster>& monsters,
                                        uint16_t animusMasteryPoints)
{
    gamewindows::raiseWindowEvent("onParseBestiaryOverview", categoryName, monsters, animusMasteryPoints);
}

void Game::processUpdateBestiaryMonsterData(const BestiaryMonsterData& data)
{
    gamewindows::raiseWindowEvent("onUpdateBestiaryMonsterData", data);
}

void Game::processUpdateBestiaryCharmsData(const BestiaryCharmsData& data)
{
    gamewindows::raiseWindowEvent("onUpdateBestiaryCharmsData", data);
}

/*
 * Keeps the list of sprite sheets and finds the one covering a sprite id by walking the list in
 * the order the sheets were added.
 */
#include "game/spriteappearances.h"

SpriteAppearances g_spriteAppearances;

namespace {

// Width and height in pixels by sprite type.
constexpr uint16_t SpriteSizes[36][2] = {
    {32, 32},   {32, 64},   {64, 32},   {64, 64},   {32, 96},   {32, 128},  {32, 192},  {32, 384},  {64, 96},
    {64, 128},  {64, 192},  {64, 384},  {96, 32},   {96, 64},   {96, 96},   {96, 128},  {96, 192},  {96, 384},
    {128, 32},  {128, 64},  {128, 96},  {128, 128}, {128, 192}, {128, 384}, {192, 32},  {192, 64},  {192, 96},
    {192, 128}, {192, 192}, {192, 384}, {384, 32},  {384, 64},  {384, 96},  {384, 128}, {384, 192}, {384, 384},
};

} // namespace

Size SpriteSheet::getSpriteSize() const
{
    // Guards the table index. Type 1 is 32 x 64, from which getSpritesPerSheet gets 12 * 6 = 72.
    if (spriteType < 0 || spriteType >= 36)
        return {32, 32};
    return {SpriteSizes[spriteType][0], SpriteSizes[spriteType][1]};
}

void SpriteAppearances::init()
{
    // Sets capacity only; the list stays empty and may outgrow it.
    m_sheets.reserve(4000);
}

void SpriteAppearances::unload()
{
    m_spritesCount = 0;
    // Releases the list's references; a sheet someone else still holds stays alive.
    m_sheets.clear();
}

SpriteSheetPtr SpriteAppearances::getSheetBySpriteId(int id, bool& /*isLoading*/, bool /*load*/) const
{
    if (id == 0)
        return nullptr;
    for (const SpriteSheetPtr& sheet : m_sheets)
        if (sheet->firstId <= id && id <= sheet->lastId)
            return sheet;
    return nullptr;
}

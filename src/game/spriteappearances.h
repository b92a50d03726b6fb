#pragma once

// The sprite sheets that the appearances catalogue declares: each holds a run of consecutive
// sprite ids of one size. The list is rebuilt on the logic thread by the catalogue loader;
// drawing threads look sheets up (and, later, decode them) by sprite id.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/geometry.h"

class SpriteSheet
{
public:
    static constexpr int SheetSize = 384;

    SpriteSheet(int firstId, int lastId, int spriteType, std::string file)
        : firstId(firstId), lastId(lastId), spriteType(spriteType), file(std::move(file))
    {}

    // Pixel size of one sprite by the sheet's sprite type; a type outside 0..35 counts as 32 x 32.
    Size getSpriteSize() const;
    int getSpritesPerSheet() const
    {
        const Size s = getSpriteSize();
        return (SheetSize / s.width()) * (SheetSize / s.height());
    }

    int firstId;
    int lastId;
    int spriteType;
    std::atomic<int> state{0}; // 0 not loaded, 1 being loaded, 2 loaded
    std::unique_ptr<uint8_t[]> data;
    std::string file;
};

using SpriteSheetPtr = std::shared_ptr<SpriteSheet>;

class SpriteAppearances
{
public:
    void init();
    void terminate() { unload(); }
    // Drops every sheet and sets the sprite count to 0.
    void unload();

    void setSpritesCount(int count) { m_spritesCount = count; }
    int getSpritesCount() const { return m_spritesCount; }
    void setPath(std::string path) { m_path = std::move(path); }
    const std::string& getPath() const { return m_path; }

    void addSpriteSheet(SpriteSheetPtr sheet) { m_sheets.push_back(std::move(sheet)); }
    const std::vector<SpriteSheetPtr>& getSheets() const { return m_sheets; }

    // The first sheet whose id range holds the id; null for id 0 or an id no sheet covers.
    // Sheets are not decoded here: with load set the caller is told the sheet is busy only
    // once decoding exists, so load is accepted and ignored for now.
    SpriteSheetPtr getSheetBySpriteId(int id, bool& isLoading, bool load = true) const;

private:
    int m_spritesCount = 0;
    std::vector<SpriteSheetPtr> m_sheets;
    std::string m_path;
};

extern SpriteAppearances g_spriteAppearances;

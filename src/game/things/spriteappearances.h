#pragma once

// g_spriteAppearances: the sprite sheets that the appearances catalogue declares, each holding
// a run of consecutive sprite ids of one size in an LZMA-compressed 384 x 384 bitmap. A sheet
// is decoded by whichever thread first asks for one of its sprites (mostly texture-building
// workers) and kept in memory from then on.
//
// The list, its sprite count and the assets path are one immutable snapshot that the
// catalogue load (logic thread) and unload replace in one step; a request reads one snapshot
// throughout and keeps the sheet it found alive. A sheet's `state` exchange makes one thread
// its loader; the others get null with `isLoading` set and ask again later.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/geometry.h"
#include "util/sharedsnapshot.h"

class Image;
using ImagePtr = std::shared_ptr<Image>;

class SpriteSheet
{
public:
    static constexpr int SheetSize = 384;
    static constexpr int SheetBytes = SheetSize * SheetSize * 4;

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
    bool isLoaded() const { return state.load(std::memory_order_acquire) == 2; }

    int firstId;
    int lastId;
    int spriteType;
    std::atomic<int> state{0}; // 0 not loaded, 1 being loaded, 2 loaded
    // RGBA, top row first; written once by the loader before state becomes 2, then only read.
    std::unique_ptr<uint8_t[]> data;
    std::string file;
};

using SpriteSheetPtr = std::shared_ptr<SpriteSheet>;

class SpriteAppearances
{
public:
    SpriteAppearances();

    void init();
    void terminate() { unload(); }
    // Drops every sheet and sets the sprite count to 0.
    void unload();

    // Replaces the list, its sprite count and the directory the sheet files are in.
    void setSheets(std::vector<SpriteSheetPtr> sheets, int spritesCount, std::string path);
    int getSpritesCount() const;
    std::string getPath() const;
    std::vector<SpriteSheetPtr> getSheets() const;

    // The first sheet whose id range holds the id; null for id 0 or an id no sheet covers.
    // With load the sheet is decoded first: null when that fails, with isLoading set when
    // another thread is decoding it.
    SpriteSheetPtr getSheetBySpriteId(int id, bool& isLoading, bool load = true) const;
    // Decodes the sheet from the current assets directory; false when it is being loaded by
    // another thread, its file is missing or it cannot be decoded (logged).
    bool loadSpriteSheet(const SpriteSheetPtr& sheet) const;

    ImagePtr getSpriteImage(int id, bool& isLoading) const;
    ImagePtr getSpriteImage(int id) const
    {
        bool isLoading = false;
        return getSpriteImage(id, isLoading);
    }

    // Decodes the bytes of a sheet file into SheetBytes of RGBA pixels, top row first, magenta
    // made transparent; throws stdext::exception saying what is wrong.
    static void decodeSheet(std::string_view bytes, uint8_t* out);

    // Lua: write one sprite, or the whole sheet holding a sprite, as a PNG file.
    void saveSpriteToFile(int id, const std::string& file) const;
    void saveSheetToFileBySprite(int id, const std::string& file) const;

private:
    struct SheetList
    {
        std::vector<SpriteSheetPtr> sheets;
        int spritesCount = 0;
        std::string path;
    };
    using ListPtr = std::shared_ptr<const SheetList>;

    ListPtr snapshot() const { return m_list.load(); }
    static SpriteSheetPtr findSheet(const SheetList& list, int id);
    static bool loadSpriteSheet(const SheetList& list, SpriteSheet& sheet);

    SharedSnapshot<const SheetList> m_list;
};

extern SpriteAppearances g_spriteAppearances;

#pragma once

// g_sprites: the pixels of numbered sprites, from one sprite file of the game's assets (the
// run-length encoded "spr" form or the "cwm" catalogue of PNG images), or, when the game uses
// the appearances catalogue, from the sprite sheets.
//
// Loading, reloading and unloading run on the logic thread; sprite requests come from the
// logic-and-draw thread and from worker threads building thing-type textures. The file's whole
// state is one immutable snapshot that a load, reload or unload replaces in one step; a
// request keeps the snapshot (and so its file slot) alive until it is done. Each file slot is
// used by one decode at a time: a request that finds its slot busy does not wait but reports
// `isLoading`, and the caller asks again on a later frame.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/sharedsnapshot.h"

class FileStream;
class Image;
struct SpriteFileState;
using ImagePtr = std::shared_ptr<Image>;

class SpriteManager
{
public:
    struct CwmSpriteEntry
    {
        uint32_t offset = 0; // relative to the start of the image data region
        uint32_t size = 0;   // bytes of PNG data
    };

    struct FileSlot
    {
        std::shared_ptr<FileStream> file;
        std::atomic<int> state{0}; // 0 never used, 1 a decode runs, 2 free again
    };

    // The slot a request of the calling thread uses, held for one decode. Empty when there is
    // no file, no slot for the thread, or the slot is busy (then busy() is true).
    class SlotLease
    {
    public:
        SlotLease() = default;
        SlotLease(SlotLease&& other) noexcept;
        SlotLease& operator=(SlotLease&&) = delete;
        ~SlotLease();
        explicit operator bool() const { return m_slot != nullptr; }
        bool busy() const { return m_busy; }

    private:
        friend class SpriteManager;
        std::shared_ptr<const SpriteFileState> m_state;
        FileSlot* m_slot = nullptr;
        bool m_busy = false;
    };

    SpriteManager();
    ~SpriteManager();

    void init() {}
    void terminate() { unload(); }

    // Loads "<file>.cwm" when it exists, else "<file>.spr"; false (silently) when neither
    // exists, false with an error line when the file is refused or unreadable.
    bool loadSpr(std::string file);
    // Forgets the file: not loaded, count and signature 0, every request answers null.
    void unload();
    // Reopens the slots of the loaded file (asynchronous loading was switched); nothing when
    // no file is loaded.
    void reload();

    bool isLoaded() const;
    uint32_t getSignature() const;
    int getSpritesCount() const;
    bool isCwm() const;
    std::string getFileName() const;

    // The sprite's image or null; isLoading is set when the slot this thread must use is busy.
    ImagePtr getSpriteImage(int id, bool& isLoading);
    ImagePtr getSpriteImage(int id)
    {
        bool isLoading = false;
        return getSpriteImage(id, isLoading);
    }

    // The pixels of one "spr" record: n bytes of runs over a side x side square, with an alpha
    // byte per coloured pixel when alpha is set. Never reads outside data.
    static ImagePtr decodeRuns(const uint8_t* data, uint32_t n, int side, bool alpha);

    // Takes the calling thread's slot as a sprite request does.
    SlotLease leaseSlot() const;

private:
    using StatePtr = std::shared_ptr<const SpriteFileState>;

    bool loadSprFile(const std::string& file);
    bool loadCwm(const std::string& file);
    // One slot per worker thread: each with its own stream with asynchronous loading, else only
    // slot 0, read into memory.
    static void openSpriteFiles(SpriteFileState& state);
    void publish(StatePtr state);
    StatePtr snapshot() const { return m_state.load(); }

    static ImagePtr readSprImage(const SpriteFileState& state, int id, FileStream& file);
    static ImagePtr readCwmImage(const SpriteFileState& state, int id, FileStream& file);

    SharedSnapshot<const SpriteFileState> m_state;
};

extern SpriteManager g_sprites;

/*
 * Opens one sprite file, indexes it and decodes single sprites from it on request. A load fills a
 * new SpriteFileState, reads the header through slot 0 and publishes the state as its last step,
 * so requests do not see a half-read file. getSpriteImage leases the calling thread's slot, seeks
 * and reads in that slot's stream, and builds the image from pixel runs or PNG data. The lease
 * holds both the state and the slot, and its destructor frees the slot, also when decoding throws.
 */
#include "game/things/spritemanager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/runtime/workerpool.h"
#include "core/resources/filestream.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "game/things/assetloading.h"
#include "game/values/gamefeatures.h"
#include "game/values/gameconfig.h"
#include "game/things/spriteappearances.h"
#include "graphics/image.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "util/exception.h"
#include "util/thread.h"

SpriteManager g_sprites;

// Treated as read-only once published. The exception is what the slots point to: a stream's
// position and the slot's atomic state change with each request, under a lease.
struct SpriteFileState
{
    std::string fileName; // with its extension; every slot opens it
    bool cwm = false;
    bool loaded = false;
    // Stays 0 for a "cwm" file, whose loader reads no signature.
    uint32_t signature = 0;
    // Limits the ids of a "spr" file. For "cwm" it is the declared count, and lookups go by
    // cwmEntries instead.
    uint32_t spritesCount = 0;
    uint32_t spritesOffset = 0; // offset table ("spr") or image data region ("cwm")
    // Elements can be null: without asynchronous loading only the first is filled.
    std::vector<std::unique_ptr<SpriteManager::FileSlot>> slots;
    // Shared, so that a reload can take the catalogue over without parsing it again.
    std::shared_ptr<const std::unordered_map<int, SpriteManager::CwmSpriteEntry>> cwmEntries;
};

namespace {

// A coloured run longer than this is cut.
constexpr uint32_t MaxRunPixels = 4096;

// The decimal integer at the start of an entry name: leading blanks and a sign allowed, the
// rest ignored. No number, or one outside the int range, fails the load.
int spriteIdOfName(const std::string& name)
{
    // For example " -12.png" gives -12 and "7" gives 7, while "a7" throws because no digit follows
    // the blanks and sign.
    size_t i = 0;
    while (i < name.size() && (name[i] == ' ' || (name[i] >= '\t' && name[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-'))
        negative = name[i++] == '-';
    const size_t digits = i;
    int64_t value = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9') {
        value = value * 10 + (name[i++] - '0');
        // One more than the largest int passes here because it is valid after a minus sign; the
        // positive case is refused further down. Checking at each digit also keeps a long run of
        // digits from overflowing value.
        if (value > int64_t(std::numeric_limits<int>::max()) + 1)
            throw stdext::exception("sprite entry name '{}' is out of range", name);
    }
    if (i == digits)
        throw stdext::exception("sprite entry name '{}' has no sprite id", name);
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max())
        throw stdext::exception("sprite entry name '{}' is out of range", name);
    return static_cast<int>(value);
}

// The position is 64-bit because callers add 32-bit values. A sum too large for seek is refused
// instead of being cut to a wrong place. out must have room for count bytes, and a count of 0
// reads nothing.
void readExactly(FileStream& file, uint64_t position, void* out, uint32_t count)
{
    if (position > std::numeric_limits<uint32_t>::max())
        throw stdext::exception("seek failed");
    file.seek(static_cast<uint32_t>(position));
    if (count && file.read(out, 1, count) != static_cast<int32_t>(count))
        throw stdext::exception("read failed");
}

} // namespace

// The source's slot pointer must become null, or both destructors would free the slot, the first
// of them while the decode is still running.
SpriteManager::SlotLease::SlotLease(SlotLease&& other) noexcept
    : m_state(std::move(other.m_state)), m_slot(std::exchange(other.m_slot, nullptr)), m_busy(other.m_busy)
{}

SpriteManager::SlotLease::~SlotLease()
{
    // m_state is destroyed after this body, so the slot still exists here. The release pairs with
    // the exchange in leaseSlot and hands the stream over in order to the next thread.
    if (m_slot)
        m_slot->state.store(2, std::memory_order_release);
}

// Publishing an empty state from the start means the snapshot is never null.
SpriteManager::SpriteManager() : m_state(std::make_shared<const SpriteFileState>()) {}
SpriteManager::~SpriteManager() = default;

void SpriteManager::publish(StatePtr state) { m_state.store(std::move(state)); }

bool SpriteManager::isLoaded() const { return snapshot()->loaded; }
uint32_t SpriteManager::getSignature() const { return snapshot()->signature; }
int SpriteManager::getSpritesCount() const { return static_cast<int>(snapshot()->spritesCount); }
bool SpriteManager::isCwm() const { return snapshot()->cwm; }
std::string SpriteManager::getFileName() const { return snapshot()->fileName; }

void SpriteManager::openSpriteFiles(SpriteFileState& state)
{
    // At least one slot, because the loaders read the header through slots[0].
    const size_t count = g_workerPool ? std::max<size_t>(1, g_workerPool->getThreadCount()) : 1;
    state.slots.clear();
    state.slots.resize(count);
    if (assetloading::isLoadingAsyncTexture()) {
        // Each slot gets its own stream, since a shared one would let one thread's seek move
        // another's read position.
        for (auto& slot : state.slots) {
            slot = std::make_unique<FileSlot>();
            slot->file = g_resources.openFile(state.fileName);
        }
    } else {
        // The other slots stay empty: in this mode every request uses slot 0.
        auto slot = std::make_unique<FileSlot>();
        slot->file = g_resources.openFile(state.fileName);
        slot->file->cache();
        state.slots[0] = std::move(slot);
    }
}

bool SpriteManager::loadSpr(std::string file)
{
    // The old file is dropped first, so a failed load leaves no file loaded instead of the
    // previous one.
    publish(std::make_shared<const SpriteFileState>());
    const std::string cwm = g_resources.guessFilePath(file, "cwm");
    // An existing "cwm" file decides the matter: if it is refused, the "spr" file is not tried.
    if (g_resources.fileExists(cwm))
        return loadCwm(cwm);
    const std::string spr = g_resources.guessFilePath(file, "spr");
    if (!g_resources.fileExists(spr))
        return false;
    return loadSprFile(spr);
}

bool SpriteManager::loadSprFile(const std::string& file)
{
    try {
        auto state = std::make_shared<SpriteFileState>();
        state->fileName = file;
        openSpriteFiles(*state);
        FileStream& in = *state->slots[0]->file;
        in.seek(0);
        state->signature = in.getU32();
        // The width of the count depends on a feature that must already be set when the file is
        // loaded. With the 4-byte signature, the offset table starts at byte 8 for wide ids and at
        // byte 6 otherwise.
        state->spritesCount = g_gameFeatures.getFeature(Lmr::FeatureWideSpriteIds) ? in.getU32() : in.getU16();
        state->spritesOffset = in.tell();
        state->loaded = true;
        publish(std::move(state));
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sprites from '{}': {}", file, e.what());
        return false;
    }
    // Called after publishing, so the script handler already finds the new file in place.
    g_lua.callGlobalField("g_sprites", "onLoadSpr", file);
    return true;
}

// An early return or a throw publishes nothing, so after loadSpr the empty state stays in force.
bool SpriteManager::loadCwm(const std::string& file)
{
    if (g_gameConfig.getSpriteSize() <= 32) {
        g_logger.error("Change your sprite size to 64x64 or larger for CWM support '{}'", file);
        return false;
    }
    try {
        auto state = std::make_shared<SpriteFileState>();
        state->fileName = file;
        state->cwm = true;
        openSpriteFiles(*state);
        FileStream& in = *state->slots[0]->file;
        in.seek(0);
        if (in.getU8() != 1) {
            g_logger.error("Invalid CWM file version - {}", file);
            return false;
        }
        state->spritesCount = in.getU16();
        const uint32_t entryCount = in.getU32();
        // The smallest entry is 10 bytes: a hostile count must not reserve gigabytes.
        const uint64_t left = in.size() - in.tell();
        // Ten bytes are the two 32-bit fields and the name's length with an empty name. 1000
        // entries therefore need at least 10000 remaining bytes. The product is 64-bit so that a
        // large count cannot wrap past the check.
        if (uint64_t(entryCount) * 10 > left)
            throw stdext::exception("the catalogue declares {} entries in {} bytes", entryCount, left);
        auto entries = std::make_shared<std::unordered_map<int, CwmSpriteEntry>>();
        entries->reserve(entryCount);
        // When two names give the same id, the later entry replaces the earlier one.
        for (uint32_t i = 0; i < entryCount; ++i) {
            CwmSpriteEntry entry;
            entry.offset = in.getU32();
            entry.size = in.getU32();
            const std::string name = in.getString();
            (*entries)[spriteIdOfName(name)] = entry;
        }
        // Image data starts directly after the catalogue, so this position is known only once the
        // last entry has been read.
        state->spritesOffset = in.tell();
        const uint64_t region = in.size() - state->spritesOffset;
        // Added in 64 bits: an offset of 4294967295 with size 2 would wrap to 1 in 32 bits and
        // pass.
        for (const auto& [id, entry] : *entries)
            if (uint64_t(entry.offset) + entry.size > region)
                throw stdext::exception("sprite {} passes the end of the file", id);
        // Tests the declared count, so a file that declares 0 is refused even if its catalogue has
        // entries.
        if (state->spritesCount == 0) {
            g_logger.error("Failed to load sprites from '{}' - no sprites", file);
            return false;
        }
        state->cwmEntries = std::move(entries);
        state->loaded = true;
        publish(std::move(state));
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sprites from '{}': {}", file, e.what());
        return false;
    }
    g_lua.callGlobalField("g_sprites", "onLoadCWMSpr", file);
    return true;
}

// A request in progress keeps the old state through its lease and finishes on the old stream.
void SpriteManager::unload() { publish(std::make_shared<const SpriteFileState>()); }

// Copies what was parsed before and opens new slots for the current loading mode, without reading
// the header again. If opening throws, nothing is published and the current state stays in use.
void SpriteManager::reload()
{
    const StatePtr current = snapshot();
    if (!current->loaded || current->fileName.empty())
        return;
    try {
        auto state = std::make_shared<SpriteFileState>();
        state->fileName = current->fileName;
        state->cwm = current->cwm;
        state->loaded = true;
        state->signature = current->signature;
        state->spritesCount = current->spritesCount;
        state->spritesOffset = current->spritesOffset;
        state->cwmEntries = current->cwmEntries;
        openSpriteFiles(*state);
        publish(std::move(state));
    } catch (const std::exception& e) {
        g_logger.error("Failed to load sprites from '{}': {}", current->fileName, e.what());
    }
}

// Never waits: the result is a held slot, an empty lease, or an empty lease marked busy.
SpriteManager::SlotLease SpriteManager::leaseSlot() const
{
    SlotLease lease;
    StatePtr state = snapshot();
    if (state->slots.empty())
        return lease;
    // With 4 slots, thread id 9 uses slot 1. Ids that share a remainder share a slot, and then one
    // of them can find it busy.
    const size_t index = assetloading::isLoadingAsyncTexture() ? size_t(getThreadId()) % state->slots.size() : 0;
    FileSlot* slot = state->slots[index].get();
    // Slots past the first are null if the file was opened without asynchronous loading. The lease
    // is then empty but not busy.
    if (!slot || !slot->file)
        return lease;
    // An old value of 1 means another decode holds the slot, and writing 1 again changed nothing
    // for it. With 0 or 2 the slot is now ours.
    if (slot->state.exchange(1, std::memory_order_acq_rel) == 1) {
        lease.m_busy = true;
        return lease;
    }
    // The slot belongs to the state, so the lease must own the state for the raw pointer to stay
    // valid.
    lease.m_state = std::move(state);
    lease.m_slot = slot;
    return lease;
}

ImagePtr SpriteManager::getSpriteImage(int id, bool& isLoading)
{
    if (g_gameFeatures.isUsingProtobuf())
        return g_spriteAppearances.getSpriteImage(id, isLoading);

    // Must live until the image is built, because the stream and the state are used through it.
    const SlotLease lease = leaseSlot();
    if (!lease) {
        // isLoading is only ever set here, not cleared, so the caller starts it at false.
        if (lease.busy())
            isLoading = true;
        return nullptr;
    }
    const SpriteFileState& state = *lease.m_state;
    FileStream& file = *lease.m_slot->file;
    try {
        return state.cwm ? readCwmImage(state, id, file) : readSprImage(state, id, file);
    } catch (const std::exception& e) {
        g_logger.error("Failed to get sprite id {}: {}", id, e.what());
        return nullptr;
    }
}

ImagePtr SpriteManager::readSprImage(const SpriteFileState& state, int id, FileStream& file)
{
    // An id past the file's count would read some record's bytes as an offset.
    if (id <= 0 || uint32_t(id) > state.spritesCount)
        return nullptr;

    // Ids start at 1 and table entries are 4 bytes: with the table at 8, id 1000 has its entry at
    // 8 + 999 * 4 = 4004.
    const uint64_t entry = uint64_t(state.spritesOffset) + uint64_t(id - 1) * 4;
    if (entry > std::numeric_limits<uint32_t>::max())
        throw stdext::exception("seek failed");
    file.seek(static_cast<uint32_t>(entry));
    const uint32_t address = file.getU32();
    // An address of 0 marks an id without an image, which gives null and no error line.
    if (address == 0)
        return nullptr;

    file.seek(address);
    file.skip(3); // colour key
    const uint16_t size = file.getU16();
    // The buffer grows but does not shrink, so it may hold more than this record; size, not
    // buffer.size(), is the valid length.
    thread_local std::vector<uint8_t> buffer;
    if (buffer.size() < size)
        buffer.resize(size);
    // The run data follows 3 bytes of colour key and 2 bytes of size, hence the 5.
    readExactly(file, uint64_t(address) + 5, buffer.data(), size);

    return decodeRuns(buffer.data(), size, g_gameConfig.getSpriteSize(),
                      g_gameFeatures.getFeature(Lmr::FeatureSpriteAlpha));
}

// A record repeats a 16-bit transparent count, a 16-bit coloured count and the coloured pixels.
// With side 32 and no alpha, 05 00 02 00 plus six colour bytes moves write to 20, fills bytes 20
// to 27 and leaves read at 10. If the data ends there, the other 1017 pixels stay transparent.
ImagePtr SpriteManager::decodeRuns(const uint8_t* data, uint32_t n, int side, bool alpha)
{
    auto image = std::make_shared<Image>(Size(side, side));
    uint8_t* pixels = image->getPixelData();
    const uint32_t total = uint32_t(side) * side * 4;
    const uint32_t channels = alpha ? 4 : 3;
    uint32_t write = 0, read = 0, transparentPixels = 0;
    bool translucent = false;

    // The image starts zeroed, so transparent runs only move the write position.
    if (n >= 4) {
        // On each pass at least 4 bytes remain at read, ensured by the check on n at first and by
        // the one at the loop's end afterwards. Two zero counts still advance read, so the loop
        // ends.
        while (write < total) {
            const uint32_t transparent = uint32_t(data[read]) | uint32_t(data[read + 1]) << 8;
            const uint32_t coloured = uint32_t(data[read + 2]) | uint32_t(data[read + 3]) << 8;
            read += 4;
            transparentPixels += transparent;
            // A transparent run past the end of the square finishes the image.
            if (write + transparent * 4 > total) {
                write = total;
                break;
            }
            write += transparent * 4;
            const uint32_t count = std::min(coloured, MaxRunPixels);
            // A run whose colours are not all present is dropped whole, not drawn in part.
            if (read + channels * count > n)
                break;
            const uint8_t* src = data + read;
            // The bound on write stops a coloured run at the end of the square, even if the record
            // holds more pixels.
            for (uint32_t i = 0; i < count && write + 4 <= total; ++i, src += channels, write += 4) {
                pixels[write] = src[0];
                pixels[write + 1] = src[1];
                pixels[write + 2] = src[2];
                pixels[write + 3] = alpha ? src[3] : 255;
                // One coloured pixel with an alpha other than 255 is enough to mark the image as
                // transparent.
                translucent |= alpha && src[3] != 255;
            }
            read += channels * count;
            if (read + 4 > n)
                break;
        }
    }
    // Pixels that no run reached are still zero and count as transparent too.
    transparentPixels += (total - write) / 4;
    image->setTransparentPixel(translucent || transparentPixels > 4);
    return image;
}

ImagePtr SpriteManager::readCwmImage(const SpriteFileState& state, int id, FileStream& file)
{
    if (!state.cwmEntries)
        return nullptr;
    const auto it = state.cwmEntries->find(id);
    // An id missing from the catalogue is no error: null without a log line.
    if (it == state.cwmEntries->end())
        return nullptr;
    thread_local std::vector<uint8_t> buffer;
    if (buffer.size() < it->second.size)
        buffer.resize(it->second.size);
    // loadCwm checked this range against the file size, so a failure here means the read itself
    // went wrong.
    readExactly(file, uint64_t(state.spritesOffset) + it->second.offset, buffer.data(), it->second.size);
    ImagePtr image = Image::loadFromMemory(buffer.data(), it->second.size);
    // The throw is caught in getSpriteImage, which logs it and answers null.
    if (!image || image->getBpp() != 4)
        throw stdext::exception("sprite {} is no RGBA PNG image", id);
    return image;
}

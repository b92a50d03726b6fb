#include "game/view/satellitemap.h"

SatelliteMap g_satelliteMap;

int SatelliteMap::loadDirectory(const std::string&) { return 0; }
int SatelliteMap::loadFloors(const std::string&, int, int) { return 0; }
void SatelliteMap::clear() {}
bool SatelliteMap::hasChunksForFloor(int) const { return false; }
bool SatelliteMap::hasChunksForView(int) const { return false; }
bool SatelliteMap::hasMinimapChunksForFloor(int) const { return false; }
void SatelliteMap::draw(const Rect&, const Position&, float, const Color&, float) {}
void SatelliteMap::drawMinimapChunks(const Rect&, const Position&, float, const Color&) {}
int SatelliteMap::chooseLevel(float) { return 64; }
bool SatelliteMap::parseChunkName(std::string_view, SatelliteChunkFile&) { return false; }
std::vector<uint8_t> SatelliteMap::decompressChunk(std::string_view) { return {}; }
ImagePtr SatelliteMap::decodeBmp(const uint8_t*, size_t) { return nullptr; }
TexturePtr SatelliteMap::loadChunkTexture(const std::string&) { return nullptr; }
const SatelliteChunk* SatelliteMap::findChunk(const SatelliteChunkKey&, bool) const { return nullptr; }
void SatelliteMap::scanDirectory(const std::string&) {}
void SatelliteMap::drawLevel(ChunkMap&, const std::vector<SatelliteChunkKey>&, const Rect&, const Position&, float, int, bool) {}
bool SatelliteMap::beginDraw(const Rect&, const Position&, const Color&, Rect&) { return false; }

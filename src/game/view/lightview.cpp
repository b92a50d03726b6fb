#include "game/view/lightview.h"

LightView::LightView(const Size& mapSize) { (void)mapSize; }
LightView::~LightView() = default;

void LightView::resize(const Size& mapSize, uint16_t tileSize) { (void)mapSize; (void)tileSize; }
void LightView::setGlobalLight(const Light& light, float minimumAmbientLight) { (void)light; (void)minimumAmbientLight; }
void LightView::clear() {}
void LightView::addLightSource(const Point& center, const Light& light, float brightness)
{
    (void)center;
    (void)light;
    (void)brightness;
}
void LightView::setShade(const Point& point) { (void)point; }
void LightView::draw(const Rect& dest, const Rect& src)
{
    (void)dest;
    (void)src;
}
void LightView::buildLightMap(const Size&, uint16_t, const Color&, const std::vector<LightSource>&,
                              const std::vector<uint64_t>&, std::vector<uint8_t>&)
{
}
void LightView::scanLightMap(const Size&, uint16_t, const Color&, const std::vector<LightSource>&,
                             const std::vector<uint64_t>&, std::vector<uint8_t>&)
{
}
void LightView::drawAction(const Rect&, const Rect&, uint16_t) {}

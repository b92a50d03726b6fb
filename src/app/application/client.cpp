#include "app/application/client.h"

#include "app/runtime/eventdispatcher.h"
#include "bindings/bindings.h"
#include "core/logging/logger.h"
#include "game/map/map.h"
#include "game/state/game.h"
#include "game/values/gameconfig.h"
#include "game/things/spriteappearances.h"
#include "game/things/paperdoll.h"
#include "game/things/spritemanager.h"
#include "game/things/thingtypemanager.h"
#include "game/values/appview.h"
#include "game/view/uiitem.h"
#include "game/view/minimap.h"
#include "game/view/satellitemap.h"
#include "game/view/uicreature.h"
#include "game/view/uimap.h"
#include "graphics/drawpool.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/framebuffer.h"
#include "graphics/shadermanager.h"
#include "ui/uimanager.h"

Client g_client;

void Client::registerLuaFunctions()
{
    // The asset managers' tables, the viewport-edge globals, the service tables, the game's
    // global functions, then the classes, each after its base.
    registerThingTypeManagerBindings();
    registerViewportEdgeFunctions();
    registerMapBindings();
    registerMinimapBindings();
    registerGameBindings();
    registerGameConfigBindings();
    registerClientBindings();
    registerAttachedEffectManagerBindings();
    registerPaperdollManagerBindings();
    registerGameGlobalFunctions();
    registerProtocolGameClass();
    registerContainerClass();
    registerThingClasses();
    registerCreatureClass();
    registerThingTypeClass();
    registerItemClasses();
    registerMissileClass();
    registerAttachedEffectClass();
    registerPaperdollClass();
    registerStaticTextClass();
    registerAnimatedTextClass();
    registerCreatureKindClasses();
    registerLocalPlayerClass();
    registerTileClass();
    registerThingWidgetClasses();
    registerUICreatureClass();
    registerUIMapClass();
    // g_sounds "getDebugSnapshot" belongs here; the framework's sound block already binds it.
    registerMinimapWidgetClasses();
    registerUIMapAnchorLayoutClass();
}

std::unique_ptr<GraphicalApplicationContext> Client::makeStartupContext(const ApplicationDrawEventsPtr& drawEvents)
{
    g_gameConfig.loadSetup();
    return std::make_unique<GraphicalApplicationContext>(g_gameConfig.getSpriteSize(), drawEvents);
}

void Client::init(std::vector<std::string>& /*args*/)
{
    // Effects read their opacity through the game model's view of the client.
    g_appView.getEffectAlpha = [](unsigned source) {
        return g_client.getEffectAlpha(uint8_t(source > 255 ? 255 : source));
    };
    g_appView.getMissileAlpha = [] { return g_client.getMissileAlpha(); };
    // Attached widgets float on the game-map panel.
    g_appView.getGameMapWidget = [] { return std::shared_ptr<UIWidget>(g_client.getMapWidget()); };
    // Tiles with texts announce themselves to the panel's map view.
    g_appView.getGameMapView = [] {
        const UIMapPtr& panel = g_client.getMapWidget();
        return panel ? MapViewPtr(panel->getMapView()) : MapViewPtr();
    };
    registerLuaFunctions();
    g_gameConfig.init();
    g_minimap.init();
    g_map.init();
    g_game.init();
    g_sprites.init();
    g_spriteAppearances.init();
    g_things.init();
}

void Client::terminate()
{
    m_mapWidget.reset();
    m_frameMapWidget.reset();
    g_game.terminate();
    g_paperdolls.clear();
    g_map.terminate();
    g_minimap.terminate();
    // The chunk textures go while graphics can still release them.
    g_satelliteMap.clear();
    g_things.terminate();
    g_sprites.terminate();
    g_spriteAppearances.terminate();
    g_shaders.terminate();
    g_gameConfig.terminate();
}

void Client::findMapWidget()
{
    if (m_mapWidget && m_mapWidget->isDestroyed())
        m_mapWidget.reset();
    if (m_mapWidget)
        return;
    const UIWidgetPtr root = g_ui.getRootWidget();
    if (!root)
        return;
    const UIWidgetPtr widget = root->recursiveGetChildById("gameMapPanel");
    if (!widget)
        return;
    m_mapWidget = std::dynamic_pointer_cast<UIMap>(widget);
    if (!m_mapWidget && !m_warnedWrongPanel) {
        m_warnedWrongPanel = true;
        g_logger.warning("The widget 'gameMapPanel' is not a map panel; the map is not drawn");
    }
}

bool Client::isShown(const UIMapPtr& panel) { return panel && !panel->isDestroyed() && panel->isVisible(); }

void Client::blankMapPools()
{
    constexpr DrawPoolType kMapPools[] = {DrawPoolType::Map, DrawPoolType::Light, DrawPoolType::CreatureInformation,
                                          DrawPoolType::ForegroundMap};
    if (m_mapPoolsFilled) {
        m_mapPoolsFilled = false;
        m_lastPictureHeld = true;
        for (const DrawPoolType type : kMapPools) {
            // An empty fill is handed over even where it hashes as the last one did; the map
            // pool's frame buffer is cleared to transparent by it.
            g_drawPool.repaint(type);
            g_drawPool.preDraw(type);
        }
        return;
    }
    // Once the render side took the empty lists, the lists of the last picture wait for a fill
    // to let them go (a crowd's bubbles: megabytes until the next game): one more empty fill.
    if (!m_lastPictureHeld)
        return;
    // A disabled pool (the light pool of a map drawn without lights) is never taken.
    for (const DrawPoolType type : kMapPools)
        if (const DrawPool* pool = g_drawPool.get(type); pool && pool->isEnabled() && pool->isFrameReady())
            return;
    m_lastPictureHeld = false;
    for (const DrawPoolType type : kMapPools)
        g_drawPool.preDraw(type);
}

void Client::preLoad()
{
    // Creature and item widgets put their looks on their things before any pool fill reads
    // them, online or not.
    UICreature::imposeOnCreatures();
    // Item widgets show their own id and colour; put back here, before the pool tasks start.
    UIItem::reimposeLiveItems();
    if (!g_game.isOnline()) {
        blankMapPools();
        return;
    }
    if (m_mapWidget && m_mapWidget->isDestroyed())
        m_mapWidget.reset();
    // The pool tasks of this frame draw with the panel as it is now; a hidden panel draws
    // nothing, and what it drew last goes.
    m_frameMapWidget = isShown(m_mapWidget) ? m_mapWidget : nullptr;
    if (!m_frameMapWidget) {
        blankMapPools();
        return;
    }
    m_mapWidget->updateMapRect();
    m_mapWidget->getMapView()->preLoad();
}

void Client::draw(DrawPoolType type)
{
    if (type == DrawPoolType::Foreground) {
        g_ui.render(type);
        // Off line no pool task runs beside this draw.
        if (!g_game.isOnline()) {
            m_mapWidget.reset();
            m_frameMapWidget.reset();
        }
        return;
    }
    if (type == DrawPoolType::Map) {
        if (!g_game.isOnline()) {
            m_mapWidget.reset();
            m_frameMapWidget.reset();
            return;
        }
        findMapWidget();
        if (isShown(m_mapWidget)) {
            m_mapWidget->draw(type);
            m_mapPoolsFilled = true;
        }
        return;
    }
    // Pool tasks: the frame's panel, never the shared one.
    const UIMapPtr panel = m_frameMapWidget;
    if (!g_game.isOnline() || !panel || panel->isDestroyed())
        return;
    if (type == DrawPoolType::ForegroundMap) {
        g_textDispatcher.poll();
        panel->draw(DrawPoolType::CreatureInformation);
    }
    panel->draw(type);
}

bool Client::canDraw(DrawPoolType type) const
{
    const auto due = [](DrawPoolType t) {
        const DrawPool* pool = g_drawPool.get(t);
        return pool && pool->isEnabled() && pool->canRepaint();
    };
    switch (type) {
        case DrawPoolType::Map: return g_game.isOnline();
        case DrawPoolType::CreatureInformation:
        case DrawPoolType::ForegroundMap: return g_game.isOnline() && due(type);
        case DrawPoolType::Light: return g_game.isOnline() && m_mapWidget && m_mapWidget->isDrawingLights();
        case DrawPoolType::Foreground: return due(type);
        default: return false;
    }
}

bool Client::isLoadingAsyncTexture() { return g_game.isUsingProtobuf(); }

bool Client::isUsingProtobuf() { return g_game.isUsingProtobuf(); }

// The sprite file's slots follow the mode: one in-memory copy, or one stream per worker.
void Client::onLoadingAsyncTextureChanged(bool /*loadingAsync*/) { g_sprites.reload(); }

void Client::doMapScreenshot(std::string fileName)
{
    if (!m_mapWidget)
        return;
    if (fileName.empty())
        fileName = "screenshot_map.png";
    const DrawPool* pool = g_drawPool.get(DrawPoolType::Map);
    if (!pool || !pool->getFrameBuffer())
        return;
    const uint16_t margin = uint16_t(g_gameConfig.getSpriteSize() * 3);
    pool->getFrameBuffer()->doScreenshot(std::move(fileName), margin, margin);
}

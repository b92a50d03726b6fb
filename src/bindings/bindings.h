#pragma once

// The framework's Lua registration, one function per singleton table or class group.
// Application::registerLuaFunctions calls them in one fixed order (a class after its base,
// every table before its functions). Thread: the main thread, during application start-up,
// after the Lua state exists and before any script runs.

// The fourteen global functions (torect, regexMatch, invalidateEventCache, ...).
void registerGlobalFunctions();

// Application-core tables.
void registerPlatformBindings();      // g_platform
void registerApplicationBindings();   // g_app, the Application members
void registerCryptBindings();         // g_crypt
void registerClockBindings();         // g_clock
void registerConfigManagerBindings(); // g_configs
void registerLoggerBindings();        // g_logger

// Web client, modules, dispatcher, resources, statistics and relay proxy.
void registerLoginHttpClass();        // class LoginHttp
void registerHttpBindings();          // g_http
void registerModuleManagerBindings(); // g_modules
void registerDispatcherBindings();    // g_dispatcher
void registerResourceBindings();      // g_resources
void registerStatsBindings();         // g_stats
void registerProxyBindings();         // g_proxy

// Core classes.
void registerConfigClass();  // Config
void registerModuleClass();  // Module
void registerEventClasses(); // Event, ScheduledEvent

// g_app, the GraphicalApplication members, added to the same table.
void registerGraphicalApplicationBindings();

// The window, cursors and graphics: g_window, g_mouse, g_graphics, g_atlas and g_textures.
void registerWindowBindings();

// The widget toolkit: g_ui and g_html (between the graphics tables), then the classes UIWidget,
// UILayout and UIAnchorLayout.
void registerUIManagerBindings();
void registerUIWidgetClass();
void registerUILayoutClasses();
void registerUITextEditClass(); // UITextEdit, after the layouts
void registerUIQrCodeClass();   // UIQrCode, after UITextEdit

// g_fonts, then g_shaders (with its "clear").
void registerFontBindings();
void registerShaderBindings();

// ShaderProgram and PainterShaderProgram, both under LuaObject.
void registerShaderClasses();

// Particle effects: g_particles, the class ParticleEffectType, then the widget UIParticles
// (after UIWidget).
void registerParticleManagerBindings();
void registerParticleEffectTypeClass();
void registerUIParticlesClass();

// Script network classes: Server, Connection, Protocol, InputMessage, OutputMessage.
void registerNetworkClasses();

// Sound: g_sounds, then the classes SoundSource, CombinedSoundSource, StreamSoundSource,
// SoundEffect and SoundChannel.
void registerSoundBindings();

// ---- the client's registration (Client::registerLuaFunctions), after the framework's ----
// In call order.
void registerThingTypeManagerBindings();      // g_things, g_sprites, g_spriteAppearances
void registerViewportEdgeFunctions();         // setDrawViewportEdge, isDrawingViewportEdge
void registerMapBindings();                   // g_map
void registerMinimapBindings();               // g_minimap, g_satelliteMap
void registerGameBindings();                  // g_game
void registerGameConfigBindings();            // g_gameConfig
void registerClientBindings();                // g_client
void registerAttachedEffectManagerBindings(); // g_attachedEffects
void registerPaperdollManagerBindings();      // g_paperdolls
void registerGameGlobalFunctions();           // getOutfitColor, getAngleFromPos, getDirectionFromPos
void registerProtocolGameClass();             // ProtocolGame (after Protocol)
void registerContainerClass();                // Container
void registerThingClasses();                  // AttachableObject, Thing
void registerCreatureClass();                 // Creature
void registerThingTypeClass();                // ThingType
void registerItemClasses();                   // Item, Effect
void registerMissileClass();                  // Missile
void registerAttachedEffectClass();           // AttachedEffect
void registerPaperdollClass();                // Paperdoll
void registerStaticTextClass();               // StaticText
void registerAnimatedTextClass();             // AnimatedText
void registerCreatureKindClasses();           // Player, Npc, Monster
void registerLocalPlayerClass();              // LocalPlayer
void registerTileClass();                     // Tile
void registerThingWidgetClasses();            // UIItem, UIEffect, UIMissile, UISprite (after UIWidget)
void registerUICreatureClass();               // UICreature (after UIWidget)
void registerUIMapClass();                    // UIMap (after UIWidget)
void registerMinimapWidgetClasses();          // UIMinimap, UIProgressRect, UIGraph (after UIWidget)
void registerUIMapAnchorLayoutClass();        // UIMapAnchorLayout (after UIAnchorLayout), last

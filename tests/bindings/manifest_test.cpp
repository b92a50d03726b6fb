// The framework's scripting surface as module authors rely on it: every global function,
// singleton table and class with its exact Lua names, and every class's Lua base. The
// registration runs here exactly as the application runs it at start-up; the lists below are
// the published API, so a missing, misspelt or extra name fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application/graphicalapplication.h"
#include "appregistration.h"
#include "lua/luainterface.h"
#include "manifestcheck.h"

namespace {

// Runs the application's registration routine on the global application object.

using manifest::Class;
using manifest::Names;
using manifest::Table;

// The lists are kept as written: clang-format would put each name on a line of its own.
// clang-format off
const Names kGlobals = {"invalidateEventCache", "torect", "topoint", "tocolor", "tosize", "recttostring",
                        "pointtostring", "colortostring", "sizetostring", "iptostring", "stringtoip",
                        "listSubnetAddresses", "ucwords", "regexMatch"};

const std::vector<Table> kTables = {
    {"g_platform",
     {"spawnProcess", "getProcessId", "isProcessRunning", "copyFile", "fileExists", "removeFile", "killProcess",
      "getTempPath", "openUrl", "getCPUName", "getTotalSystemMemory", "getMemoryUsage", "getOSName",
      "getFileModificationTime", "getDevice", "getDeviceShortName", "getOsShortName", "isDesktop", "isMobile",
      "isBrowser", "isConsole", "openDir"}},
    {"g_app",
     {"setName", "setCompactName", "setOrganizationName", "isRunning", "isStopping", "getName", "getCompactName",
      "getVersion", "getBuildCompiler", "getBuildDate", "getBuildRevision", "getBuildCommit", "getBuildType",
      "getBuildArch", "getOs", "getStartupOptions", "exit", "restart",
      // the graphical application's block, added to the same table
      "isOnInputEvent", "optimize", "forceEffectOptimization", "setDrawEffectOnTop", "getFps", "getGraphicsFps",
      "getProcessingFps", "getMaxFps", "setMaxFps", "getTargetFps", "setTargetFps", "resetTargetFps",
      "isDrawingTexts", "setDrawTexts", "setLoadingAsyncTexture", "isEncrypted", "isScaled", "setHUDScale",
      "setCreatureInformationScale", "setAnimatedTextScale", "setStaticTextScale", "doScreenshot",
      "doMapScreenshot"}},
    {"g_crypt",
     {"genUUID", "setMachineUUID", "getMachineUUID", "encrypt", "decrypt", "rsaSetPublicKey", "rsaSetPrivateKey",
      "rsaGetSize", "crc32", "sha256"}},
    {"g_clock", {"micros", "millis", "seconds", "realMillis", "realMicros"}},
    {"g_configs", {"getSettings", "get", "loadSettings", "load", "unload", "create", "saveSettings"}},
    {"g_logger",
     {"log", "fireOldMessages", "setLogFile", "setOnLog", "debug", "info", "warning", "error", "fatal", "setLevel",
      "getLevel"}},
    {"g_http",
     {"setUserAgent", "setEnableTimeOutOnReadWrite", "addCustomHeader", "get", "post", "download", "ws", "wsSend",
      "wsClose", "cancel"}},
    {"g_modules",
     {"discoverModules", "autoLoadModules", "discoverModule", "ensureModuleLoaded", "unloadModules", "reloadModules",
      "getModule", "getModules", "getCurrentModule", "enableAutoReload", "isAutoReloadEnabled"}},
    {"g_dispatcher",
     {"addEvent", "addEventEx", "scheduleEvent", "scheduleEventEx", "cycleEvent", "cycleEventEx", "deferEvent",
      "deferEventEx"}},
    {"g_resources",
     {"addSearchPath", "setupUserWriteDir", "setWriteDir", "searchAndAddPackages", "removeSearchPath", "fileExists",
      "fileExistsInWorkDir", "directoryExists", "getRealDir", "getWorkDir", "getUserDir", "getWriteDir",
      "getSearchPaths", "getRealPath", "listDirectoryFiles", "getDirectoryFiles", "readFileContents",
      "readFileContentsFromWorkDir", "writeFileContents", "guessFilePath", "isFileType", "getFileName",
      "getFileTime", "makeDir", "deleteFile", "resolvePath", "fileChecksum", "fileSha256", "fileSha256InWorkDir",
      "writeDownloadedFile", "writeDownloadedFileToWorkDir", "extractDownloadedArchive",
      "extractDownloadedArchiveToWorkDir", "extractDownloadedZip", "writeFileContentsToWorkDir", "filesChecksums",
      "selfChecksum", "updateFiles", "updateExecutable", "createArchive", "decompressArchive"}},
    {"g_stats",
     {"types", "get", "clear", "clearAll", "pause", "resume", "getSlow", "clearSlow", "getSleepTime",
      "resetSleepTime", "getWidgetsInfo"}},
    {"g_window",
     {"move", "resize", "show", "hide", "poll", "maximize", "restoreMouseCursor", "setSystemCursor", "showMouse",
      "hideMouse", "setTitle", "setMouseCursor", "setMinimumSize", "setFullscreen", "setVerticalSync", "setIcon",
      "setClipboardText", "getDisplaySize", "getClipboardText", "getPlatformType", "getDisplayWidth",
      "getDisplayHeight", "getUnmaximizedSize", "getSize", "getWidth", "getHeight", "getUnmaximizedPos",
      "getPosition", "getX", "getY", "getMousePosition", "getKeyboardModifiers", "isKeyPressed",
      "isMouseButtonPressed", "isVisible", "isFullscreen", "isMaximized", "hasFocus", "getDisplayDensity",
      "setKeyDelay"}},
    {"g_mouse",
     {"loadCursors", "addCursor", "pushCursor", "popCursor", "isCursorChanged", "setUseNativeCursor",
      "isUsingNativeCursor", "isPressed", "getCursorId"}},
    {"g_graphics", {"getViewportSize", "getVendor", "getRenderer", "getVersion"}},
    {"g_atlas", {"getStats"}},
    {"g_textures", {"preload", "clearCache", "liveReload"}},
    {"g_fonts", {"clearFonts", "importFont", "importFontWithSize", "fontExists"}},
    {"g_shaders",
     {"createShader", "createFragmentShader", "createFragmentShaderFromCode", "setupMapShader", "setupTextShader",
      "setupItemShader", "setupOutfitShader", "setupMountShader", "addMultiTexture", "setScreenShader", "getShader",
      "clear"}},
    {"g_ui",
     {"clearStyles", "importStyle", "getStyle", "getStyleName", "getStyleClass", "loadUI", "loadUIFromString",
      "displayUI", "createWidget", "createWidgetFromLUML", "getRootWidget", "getDraggingWidget", "getPressedWidget",
      "setDebugBoxesDrawing", "isDrawingDebugBoxes", "isMouseGrabbed", "isKeyboardGrabbed"}},
    {"g_html", {"load", "destroy", "addGlobalStyle", "getRootWidget", "createWidgetFromHTML"}},
    {"g_particles", {"importParticle", "getEffectsTypes", "terminate"}},
    {"g_proxy",
     {"addProxy", "removeProxy", "clear", "setMaxActiveProxies", "getProxies", "getProxiesDebugInfo", "getPing"}},
    {"g_sounds",
     {"preload", "play", "getChannel", "stopAll", "enableAudio", "disableAudio", "setAudioEnabled", "isAudioEnabled",
      "getAudioDevices", "getAudioDevice", "setAudioDevice", "setPosition", "createSoundEffect", "isEaxEnabled",
      "loadClientFiles", "getAudioFileNameById", "getRandomSoundIds", "getSoundEffectType",
      "refreshProtocolSoundSettings", "toggleDebugMode", "isDebugMode",
      // the client's debug snapshot, bound with the sound block
      "getDebugSnapshot"}},
};

// In registration order: a base always comes before the classes derived from it.
const std::vector<Class> kClasses = {
    {"LoginHttp", "LuaObject", {"create", "httpLogin"}},
    {"Config",
     "LuaObject",
     {"save", "setValue", "setList", "getValue", "getList", "exists", "remove", "setNode", "getNode", "getNodeSize",
      "getOrCreateNode", "mergeNode", "getFileName", "clear"}},
    {"Module",
     "LuaObject",
     {"load", "unload", "reload", "canReload", "canUnload", "isLoaded", "isReloadble", "isSandboxed",
      "getDescription", "getName", "getAuthor", "getWebsite", "getVersion", "getSandbox", "isAutoLoad",
      "getAutoLoadPriority"}},
    {"Event", "LuaObject", {"cancel", "execute", "isCanceled", "isExecuted"}},
    {"ScheduledEvent", "Event", {"nextCycle", "ticks", "remainingTicks", "delay", "cyclesExecuted", "maxCycles"}},
    // The 205 members of the tree, geometry and state, then those of the look's part that this
    // core already serves.
    {"UIWidget",
     "LuaObject",
     {"create",
      "addChild", "insertChild", "removeChild", "removeChildByIndex", "focusChild", "focusNextChild",
      "focusPreviousChild", "lowerChild", "raiseChild", "moveChildToIndex", "reorderChildren", "lockChild",
      "unlockChild", "mergeStyle", "applyStyle", "addAnchor", "removeAnchor", "fill", "centerIn",
      "breakAnchors", "updateParentLayout", "updateLayout", "lock", "unlock", "focus", "lower", "raise",
      "grabMouse", "ungrabMouse", "grabKeyboard", "ungrabKeyboard", "bindRectToParent", "destroy",
      "destroyChildren", "removeChildren", "hideChildren", "showChildren", "setId", "setWidgetId", "setParent",
      "setLayout", "setRect", "setStyle", "setStyleFromNode", "setEnabled", "setDisabled", "setVisible",
      "setClickSound", "addSound", "removeSound", "setDisplay", "getDisplay", "setOverflow", "getOverflow",
      "setConditionIf", "setOn", "setChecked", "setFocusable", "setPhantom", "setDraggable", "setFixedSize",
      "setClipping", "setLastFocusReason", "setAutoFocusPolicy", "setAutoRepeatDelay", "setVirtualOffset",
      "isVisible", "isEffectivelyVisible", "isChildLocked", "hasChild", "getChildIndex", "getMarginRect",
      "getPaddingRect", "getChildrenRect", "getAnchoredLayout", "getAnchors", "getAnchorType", "getRootParent",
      "getChildAfter", "getChildBefore", "getChildById", "getChildByPos", "getChildByIndex", "getChildByState",
      "getChildByStyleName", "getNearestChild", "recursiveGetChildById", "recursiveGetChildByPos",
      "recursiveGetChildByState", "recursiveGetChildren", "recursiveGetChildrenByPos",
      "recursiveGetChildrenByMarginPos", "recursiveGetChildrenByState", "recursiveGetChildrenByStyleName",
      "backwardsGetWidgetById", "resize", "move", "rotate", "hide", "show", "disable", "enable", "isActive",
      "isEnabled", "isDisabled", "isFocused", "isHovered", "isChildHovered", "isPressed", "isFirst",
      "isMiddle", "isLast", "isAlternate", "isChecked", "isOn", "isDragging", "isHidden",
      "isExplicitlyEnabled", "isExplicitlyVisible", "isFocusable", "isPhantom", "isDraggable", "isFixedSize",
      "isClipping", "isDestroyed", "isFirstOnStyle", "isTextWrap", "hasChildren", "containsMarginPoint",
      "containsPaddingPoint", "containsPoint", "intersects", "intersectsMargin", "intersectsPadding", "getId",
      "getSource", "getParent", "getFocusedChild", "getHoveredChild", "getChildren", "getReverseChildren",
      "getFirstChild", "getLastChild", "getLayout", "getStyle", "getChildCount", "getLastFocusReason",
      "getAutoFocusPolicy", "getAutoRepeatDelay", "getVirtualOffset", "getStyleName", "getLastClickPosition",
      "setX", "setY", "setWidth", "setHeight", "setSize", "setMinWidth", "setMaxWidth", "setMinHeight",
      "setMaxHeight", "setMinSize", "setMaxSize", "setPosition", "setMargin", "setMarginHorizontal",
      "setMarginVertical", "setMarginTop", "setMarginRight", "setMarginBottom", "setMarginLeft", "setPadding",
      "setPaddingHorizontal", "setPaddingVertical", "setPaddingTop", "setPaddingRight", "setPaddingBottom",
      "setPaddingLeft", "setTop", "setBottom", "setRight", "setLeft", "setPlacement", "getX", "getY",
      "getPosition", "getCenter", "getWidth", "getHeight", "getSize", "getRect", "getMinWidth", "getMaxWidth",
      "getMinHeight", "getMaxHeight", "getMinSize", "getMaxSize", "getMarginTop", "getMarginRight",
      "getMarginBottom", "getMarginLeft", "getPaddingTop", "getPaddingRight", "getPaddingBottom",
      "getPaddingLeft",
      "hasAnchoredLayout", "disableUpdateTemporarily", "setEventListener", "hasEventListener",
      "removeEventListener", "getNextWidget", "getPrevWidget",
      "isOnHtml", "append", "prepend", "insert", "html", "remove", "getHtmlId", "querySelectorAll",
      "querySelector",
      "setColor", "setBackgroundColor", "setBackgroundOffsetX", "setBackgroundOffsetY", "setBackgroundOffset",
      "setBackgroundWidth", "setBackgroundHeight", "setBackgroundSize", "setBackgroundRect", "setIcon",
      "setIconColor", "setIconOffsetX", "setIconOffsetY", "setIconOffset", "setIconWidth", "setIconHeight",
      "setIconSize", "setIconRect", "setIconClip", "setIconAlign", "setBorderWidth", "setBorderWidthTop",
      "setBorderWidthRight", "setBorderWidthBottom", "setBorderWidthLeft", "setBorderColor",
      "setBorderColorTop", "setBorderColorRight", "setBorderColorBottom", "setBorderColorLeft", "setOpacity",
      "setRotation", "getColor", "getBackgroundColor", "getBackgroundOffsetX", "getBackgroundOffsetY",
      "getBackgroundOffset", "getBackgroundWidth", "getBackgroundHeight", "getBackgroundSize",
      "getBackgroundRect", "getIconColor", "getIconOffsetX", "getIconOffsetY", "getIconOffset", "getIconWidth",
      "getIconHeight", "getIconSize", "getIconRect", "getIconClip", "getIconAlign", "getBorderTopColor",
      "getBorderRightColor", "getBorderBottomColor", "getBorderLeftColor", "getBorderTopWidth",
      "getBorderRightWidth", "getBorderBottomWidth", "getBorderLeftWidth", "getImageSource", "getOpacity",
      "getRotation", "setImageSource", "setImageClip", "setImageOffsetX", "setImageOffsetY", "setImageOffset",
      "setImageWidth", "setImageHeight", "setImageSize", "setImageRect", "setImageColor", "setImageFixedRatio",
      "setImageRepeated", "setImageSmooth", "setImageAutoResize", "setImageBorderTop", "setImageBorderRight",
      "setImageBorderBottom", "setImageBorderLeft", "setImageBorder", "getImageClip", "getImageOffsetX",
      "getImageOffsetY", "getImageOffset", "getImageWidth", "getImageHeight", "getImageSize", "getImageRect",
      "getImageColor", "isImageFixedRatio", "isImageSmooth", "isImageAutoResize", "getImageBorderTop",
      "getImageBorderRight", "getImageBorderBottom", "getImageBorderLeft", "getImageTextureWidth",
      "getImageTextureHeight", "resizeToText", "clearText", "setText", "setColoredText", "setTextAlign",
      "setTextOffset", "setTextWrap", "setTextAutoResize", "setTextVerticalAutoResize",
      "setTextHorizontalAutoResize", "setFont", "setFontScale", "setTTFFont", "setStroke", "setShader",
      "getText", "getDrawText", "getTextAlign", "getTextOffset", "getFont", "getTextSize", "hasShader",
      "setBackgroundDrawOrder", "setImageDrawOrder", "setIconDrawOrder", "setTextDrawOrder",
      "setBorderDrawOrder", "getTextByPos", "setTextOverflowLength", "setTextOverflowCharacter"}},
    {"UILayout",
     "LuaObject",
     {"update", "updateLater", "applyStyle", "addWidget", "removeWidget", "disableUpdates", "enableUpdates",
      "setParent", "getParentWidget", "isUpdateDisabled", "isUpdating", "isUIAnchorLayout", "isUIBoxLayout",
      "isUIHorizontalLayout", "isUIVerticalLayout", "isUIGridLayout"}},
    {"UIBoxLayout", "UILayout", {"setSpacing", "setFitChildren"}},
    {"UIVerticalLayout", "UIBoxLayout", {"create", "setAlignBottom", "isAlignBottom"}},
    {"UIHorizontalLayout", "UIBoxLayout", {"create", "setAlignRight"}},
    {"UIGridLayout",
     "UILayout",
     {"create", "setCellSize", "setCellWidth", "setCellHeight", "setCellSpacing", "setFlow", "setNumColumns",
      "setNumLines", "getNumColumns", "getNumLines", "getCellSize", "getCellSpacing", "isUIGridLayout"}},
    {"UIAnchorLayout", "UILayout", {"create", "removeAnchors", "centerIn", "fill"}},
    {"UITextEdit",
     "UIWidget",
     {"create", "setCursorPos", "setSelection", "setCursorVisible", "setChangeCursorImage", "setTextHidden",
      "setValidCharacters", "setShiftNavigation", "setMultiline", "setEditable", "setSelectable",
      "setSelectionColor", "setSelectionBackgroundColor", "setMaxLength", "setTextVirtualOffset",
      "getTextVirtualOffset", "getTextVirtualSize", "getTextTotalSize", "moveCursorHorizontally",
      "moveCursorVertically", "appendText", "wrapText", "removeCharacter", "blinkCursor", "del", "paste", "copy",
      "cut", "selectAll", "clearSelection", "getDisplayedText", "getSelection", "getTextPos", "getCursorPos",
      "getMaxLength", "getSelectionStart", "getSelectionEnd", "getSelectionColor", "getSelectionBackgroundColor",
      "hasSelection", "isEditable", "isSelectable", "isCursorVisible", "isChangingCursorImage", "isTextHidden",
      "isShiftNavigation", "isMultiline"}},
    {"UIQrCode", "UIWidget", {"create", "getCode", "getCodeBorder", "setCode", "setCodeBorder"}},
    {"ShaderProgram", "LuaObject", {}},
    // Natively derived from ShaderProgram, yet a class of its own for scripts.
    {"PainterShaderProgram", "LuaObject", {"addMultiTexture"}},
    {"ParticleEffectType", "LuaObject", {"create", "getName", "getDescription"}},
    {"UIParticles", "UIWidget", {"create", "addEffect", "setEffect", "clearEffects"}},
    {"Server", "LuaObject", {"create", "close", "isOpen", "acceptNext"}},
    {"Connection", "LuaObject", {"getIp"}},
    {"Protocol",
     "LuaObject",
     {"create", "connect", "disconnect", "isConnected", "isConnecting", "getConnection", "setConnection", "send",
      "recv", "setXteaKey", "getXteaKey", "generateXteaKey", "enableXteaEncryption", "enabledSequencedPackets",
      "enableChecksum"}},
    {"InputMessage",
     "LuaObject",
     {"create", "setBuffer", "getBuffer", "skipBytes", "getU8", "getU16", "getU32", "getU64", "getString", "peekU8",
      "peekU16", "peekU32", "peekU64", "decryptRsa", "getReadSize", "getUnreadSize", "getMessageSize", "eof"}},
    {"OutputMessage",
     "LuaObject",
     {"create", "setBuffer", "getBuffer", "reset", "addU8", "addU16", "addU32", "addU64", "addString", "addBytes",
      "addPaddingBytes", "encryptRsa", "getMessageSize", "setMessageSize", "getWritePos", "setWritePos"}},
    {"SoundSource",
     "LuaObject",
     {"create", "setName", "play", "stop", "isPlaying", "setGain", "setPosition", "setVelocity", "setFading",
      "setLooping", "setRelative", "setReferenceDistance", "setEffect", "removeEffect"}},
    {"CombinedSoundSource", "SoundSource", {}},
    {"StreamSoundSource", "SoundSource", {}},
    {"SoundEffect", "LuaObject", {"setPreset"}},
    {"SoundChannel",
     "LuaObject",
     {"play", "stop", "enqueue", "enable", "disable", "setGain", "getGain", "setEnabled", "isEnabled", "getId"}},
};

class LuaApiManifest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_lua.init();
        Registration::registerAll();
    }
    static void TearDownTestSuite() { g_lua.terminate(); }
};

} // namespace

// clang-format on
TEST_F(LuaApiManifest, GlobalFunctions)
{
    for (const std::string& name : kGlobals)
        EXPECT_EQ(manifest::globalType(name), "function") << name;
}

TEST_F(LuaApiManifest, SingletonTablesHoldExactlyTheirFunctions) { manifest::expectTables(kTables); }

TEST_F(LuaApiManifest, ClassesHoldTheirFunctionsAndInheritFromTheirBase) { manifest::expectClasses(kClasses); }

// An object reaches its base class's members through the class chain.
TEST_F(LuaApiManifest, DerivedClassReachesBaseMembers)
{
    g_lua.evaluateExpression("ScheduledEvent.cancel == Event.cancel and ScheduledEvent.isExecuted == Event.isExecuted");
    EXPECT_TRUE(g_lua.popBoolean());
}

// What Lua sees of the widget toolkit: the UI manager g_ui, the HTML manager g_html, the widget
// class UIWidget (tree, geometry, focus, states, styles and HTML), the layout classes, the
// text edit UITextEdit and the QR-code widget UIQrCode.

#include "bindings/bindings.h"
#include "lua/luabinder.h"
#include "lua/luainterface.h"
#include "ui/uianchorlayout.h"
#include "ui/uiboxlayout.h"
#include "ui/uigridlayout.h"
#include "ui/uilayout.h"
#include "ui/uimanager.h"
#include "ui/uiqrcode.h"
#include "ui/uitextedit.h"
#include "ui/uiwidget.h"
#include "web/client/htmlmanager.h"

// Puts the widget toolkit within reach of Lua scripts: two global managers as tables, and the
// widget, layout, text edit and QR-code types as classes. Manager functions are bound to a fixed
// object, while class methods run on the object the script calls them on. A script gets objects
// from the create functions or from the managers and then changes them through the bound methods.
// The five functions share only the global Lua interface. The text edit and the QR code name
// UIWidget as their base, so the widget class belongs before them, just as bases stand before
// derived classes among the layouts.
void registerUIManagerBindings()
{
    LuaInterface& lua = g_lua;
    // The binds below are given this address, so calls from Lua act on the one global manager. The
    // object has to outlive the Lua functions that point to it.
    UIManager* ui = &g_ui;
    // This name is the table that scripts write before the dot, and the binds repeat it as a plain
    // string. The compiler would not notice a bind that spells it differently.
    lua.registerSingletonClass("g_ui");
    // The method is a template argument, fixed at compile time, and only the object is passed at
    // run time. The name has to stand for a single method, since nothing here would choose between
    // overloads.
    lua.bindSingletonMethod<&UIManager::clearStyles>("g_ui", "clearStyles", ui);
    lua.bindSingletonMethod<&UIManager::importStyle>("g_ui", "importStyle", ui);
    lua.bindSingletonMethod<&UIManager::getStyle>("g_ui", "getStyle", ui);
    lua.bindSingletonMethod<&UIManager::getStyleName>("g_ui", "getStyleName", ui);
    lua.bindSingletonMethod<&UIManager::getStyleClass>("g_ui", "getStyleClass", ui);
    lua.bindSingletonMethod<&UIManager::loadUI>("g_ui", "loadUI", ui);
    lua.bindSingletonMethod<&UIManager::loadUIFromString>("g_ui", "loadUIFromString", ui);
    lua.bindSingletonMethod<&UIManager::displayUI>("g_ui", "displayUI", ui);
    lua.bindSingletonMethod<&UIManager::createWidget>("g_ui", "createWidget", ui);
    lua.bindSingletonMethod<&UIManager::createWidgetFromLUML>("g_ui", "createWidgetFromLUML", ui);
    // g_html binds a getRootWidget as well. The table name keeps the two apart, and each one asks
    // its own manager.
    lua.bindSingletonMethod<&UIManager::getRootWidget>("g_ui", "getRootWidget", ui);
    lua.bindSingletonMethod<&UIManager::getDraggingWidget>("g_ui", "getDraggingWidget", ui);
    lua.bindSingletonMethod<&UIManager::getPressedWidget>("g_ui", "getPressedWidget", ui);
    // The test that goes with this setter is isDrawingDebugBoxes, so the words change place
    // between writing and reading.
    lua.bindSingletonMethod<&UIManager::setDebugBoxesDrawing>("g_ui", "setDebugBoxesDrawing", ui);
    lua.bindSingletonMethod<&UIManager::isDrawingDebugBoxes>("g_ui", "isDrawingDebugBoxes", ui);
    lua.bindSingletonMethod<&UIManager::isMouseGrabbed>("g_ui", "isMouseGrabbed", ui);
    lua.bindSingletonMethod<&UIManager::isKeyboardGrabbed>("g_ui", "isKeyboardGrabbed", ui);

    // The second manager is bound in the same way, with its own table and its own object. The
    // object and the table name must change together when a bind is copied from the group above.
    HtmlManager* html = &g_html;
    lua.registerSingletonClass("g_html");
    lua.bindSingletonMethod<&HtmlManager::load>("g_html", "load", html);
    lua.bindSingletonMethod<&HtmlManager::destroy>("g_html", "destroy", html);
    lua.bindSingletonMethod<&HtmlManager::addGlobalStyle>("g_html", "addGlobalStyle", html);
    lua.bindSingletonMethod<&HtmlManager::getRootWidget>("g_html", "getRootWidget", html);
    lua.bindSingletonMethod<&HtmlManager::createWidgetFromHTML>("g_html", "createWidgetFromHTML", html);
}

// Registers the class that the text edit, the QR code and the thing widgets name as their base. In
// each bind the string is what scripts call and the member pointer is what runs; the compiler
// checks the second but not the first. After renaming a C++ method, change the pointer and leave
// the string, or scripts that use the old name stop working.
void registerUIWidgetClass()
{
    LuaInterface& lua = g_lua;
    using W = UIWidget;

    // The class is registered first and its binds follow. LuaObject is the base here as it is for
    // UILayout, so widgets and layouts are separate branches, and a method bound on one is not
    // thereby bound on the other.
    lua.registerBoundClass<W, LuaObject>();
    // create takes no arguments and passes no parent, unlike the create of the layout classes,
    // which takes a widget. The script places the new widget afterwards, for example with addChild
    // or setParent.
    lua.bindStatic<W>("create", [] { return std::make_shared<UIWidget>(); });

    // tree, focus, anchors, layout updates
    lua.bindMethod<W>("addChild", &W::addChild);
    // No line here shifts an index between Lua and C++. How indexes count, and what happens to one
    // out of range, is settled in the UIWidget methods; the same goes for removeChildByIndex,
    // moveChildToIndex and getChildByIndex.
    lua.bindMethod<W>("insertChild", &W::insertChild);
    lua.bindMethod<W>("removeChild", &W::removeChild);
    lua.bindMethod<W>("removeChildByIndex", &W::removeChildByIndex);
    // focusChild, lowerChild, raiseChild and lockChild are separate methods from focus, lower,
    // raise and lock, which are bound further down. A change to one form does not reach the other
    // through these lines.
    lua.bindMethod<W>("focusChild", &W::focusChild);
    lua.bindMethod<W>("focusNextChild", &W::focusNextChild);
    lua.bindMethod<W>("focusPreviousChild", &W::focusPreviousChild);
    lua.bindMethod<W>("lowerChild", &W::lowerChild);
    lua.bindMethod<W>("raiseChild", &W::raiseChild);
    lua.bindMethod<W>("moveChildToIndex", &W::moveChildToIndex);
    lua.bindMethod<W>("reorderChildren", &W::reorderChildren);
    lua.bindMethod<W>("lockChild", &W::lockChild);
    lua.bindMethod<W>("unlockChild", &W::unlockChild);
    lua.bindMethod<W>("mergeStyle", &W::mergeStyle);
    lua.bindMethod<W>("applyStyle", &W::applyStyle);
    lua.bindMethod<W>("addAnchor", &W::addAnchor);
    lua.bindMethod<W>("removeAnchor", &W::removeAnchor);
    // fill and centerIn are also bound on UIAnchorLayout. These two are called on a widget and
    // those on a layout object, so a change to the arguments here leaves the layout versions as
    // they were.
    lua.bindMethod<W>("fill", &W::fill);
    lua.bindMethod<W>("centerIn", &W::centerIn);
    lua.bindMethod<W>("breakAnchors", &W::breakAnchors);
    lua.bindMethod<W>("updateParentLayout", &W::updateParentLayout);
    lua.bindMethod<W>("updateLayout", &W::updateLayout);
    lua.bindMethod<W>("lock", &W::lock);
    lua.bindMethod<W>("unlock", &W::unlock);
    lua.bindMethod<W>("focus", &W::focus);
    lua.bindMethod<W>("lower", &W::lower);
    lua.bindMethod<W>("raise", &W::raise);
    // Mouse and keyboard are grabbed and released by separate pairs of calls, so ungrabMouse is no
    // substitute for ungrabKeyboard. Whether a grab is in force is asked of g_ui, with
    // isMouseGrabbed or isKeyboardGrabbed.
    lua.bindMethod<W>("grabMouse", &W::grabMouse);
    lua.bindMethod<W>("ungrabMouse", &W::ungrabMouse);
    lua.bindMethod<W>("grabKeyboard", &W::grabKeyboard);
    lua.bindMethod<W>("ungrabKeyboard", &W::ungrabKeyboard);
    lua.bindMethod<W>("bindRectToParent", &W::bindRectToParent);
    // A script variable can still refer to a widget after destroy has been called on it.
    // isDestroyed, bound further down, lets the script ask before it goes on using the widget.
    lua.bindMethod<W>("destroy", &W::destroy);
    lua.bindMethod<W>("destroyChildren", &W::destroyChildren);
    lua.bindMethod<W>("removeChildren", &W::removeChildren);
    lua.bindMethod<W>("hideChildren", &W::hideChildren);
    lua.bindMethod<W>("showChildren", &W::showChildren);

    // setters
    lua.bindMethod<W>("setId", &W::setId);
    // This is a second Lua name for setId. Both strings lead to the same method, so a change to
    // setId shows under both names, and getId is the reader for either.
    lua.bindMethod<W>("setWidgetId", &W::setId);
    lua.bindMethod<W>("setParent", &W::setParent);
    lua.bindMethod<W>("setLayout", &W::setLayout);
    lua.bindMethod<W>("setRect", &W::setRect);
    lua.bindMethod<W>("setStyle", &W::setStyle);
    lua.bindMethod<W>("setStyleFromNode", &W::setStyleFromNode);
    lua.bindMethod<W>("setEnabled", &W::setEnabled);
    // setDisabled is a method of its own and not another name for setEnabled. Anyone changing how
    // widgets are switched on and off has to look at both, and at enable and disable in the text
    // group.
    lua.bindMethod<W>("setDisabled", &W::setDisabled);
    lua.bindMethod<W>("setVisible", &W::setVisible);
    lua.bindMethod<W>("setClickSound", &W::setClickSound);
    lua.bindMethod<W>("addSound", &W::addSound);
    lua.bindMethod<W>("removeSound", &W::removeSound);
    lua.bindMethod<W>("setDisplay", &W::setDisplay);
    // This getter and getOverflow stand beside their setters and not in the getter group, so look
    // here before adding one there.
    lua.bindMethod<W>("getDisplay", &W::getDisplay);
    lua.bindMethod<W>("setOverflow", &W::setOverflow);
    lua.bindMethod<W>("getOverflow", &W::getOverflow);
    lua.bindMethod<W>("setConditionIf", &W::setConditionIf);
    lua.bindMethod<W>("setOn", &W::setOn);
    lua.bindMethod<W>("setChecked", &W::setChecked);
    lua.bindMethod<W>("setFocusable", &W::setFocusable);
    lua.bindMethod<W>("setPhantom", &W::setPhantom);
    lua.bindMethod<W>("setDraggable", &W::setDraggable);
    lua.bindMethod<W>("setFixedSize", &W::setFixedSize);
    lua.bindMethod<W>("setClipping", &W::setClipping);
    lua.bindMethod<W>("setLastFocusReason", &W::setLastFocusReason);
    lua.bindMethod<W>("setAutoFocusPolicy", &W::setAutoFocusPolicy);
    lua.bindMethod<W>("setAutoRepeatDelay", &W::setAutoRepeatDelay);
    lua.bindMethod<W>("setVirtualOffset", &W::setVirtualOffset);

    // tests and lookups
    lua.bindMethod<W>("isVisible", &W::isVisible);
    // Visibility can be asked in four ways, each a method of its own: isVisible,
    // isEffectivelyVisible, and further down isHidden and isExplicitlyVisible. Find out which one
    // a script relies on before changing what any of them returns.
    lua.bindMethod<W>("isEffectivelyVisible", &W::isEffectivelyVisible);
    lua.bindMethod<W>("isChildLocked", &W::isChildLocked);
    lua.bindMethod<W>("hasChild", &W::hasChild);
    lua.bindMethod<W>("getChildIndex", &W::getChildIndex);
    lua.bindMethod<W>("getMarginRect", &W::getMarginRect);
    lua.bindMethod<W>("getPaddingRect", &W::getPaddingRect);
    lua.bindMethod<W>("getChildrenRect", &W::getChildrenRect);
    lua.bindMethod<W>("getAnchoredLayout", &W::getAnchoredLayout);
    lua.bindMethod<W>("getAnchors", &W::getAnchors);
    lua.bindMethod<W>("getAnchorType", &W::getAnchorType);
    lua.bindMethod<W>("getRootParent", &W::getRootParent);
    lua.bindMethod<W>("getChildAfter", &W::getChildAfter);
    lua.bindMethod<W>("getChildBefore", &W::getChildBefore);
    // The recursive searches are separate methods and not a flag on the plain ones, so a script
    // picks the kind of search by name. A new criterion needs one bind for each form that scripts
    // should have: state has three (getChildByState, recursiveGetChildByState and
    // recursiveGetChildrenByState), while margin position has only the recursive list.
    lua.bindMethod<W>("getChildById", &W::getChildById);
    lua.bindMethod<W>("getChildByPos", &W::getChildByPos);
    lua.bindMethod<W>("getChildByIndex", &W::getChildByIndex);
    lua.bindMethod<W>("getChildByState", &W::getChildByState);
    lua.bindMethod<W>("getChildByStyleName", &W::getChildByStyleName);
    lua.bindMethod<W>("getNearestChild", &W::getNearestChild);
    lua.bindMethod<W>("recursiveGetChildById", &W::recursiveGetChildById);
    lua.bindMethod<W>("recursiveGetChildByPos", &W::recursiveGetChildByPos);
    lua.bindMethod<W>("recursiveGetChildByState", &W::recursiveGetChildByState);
    lua.bindMethod<W>("recursiveGetChildren", &W::recursiveGetChildren);
    lua.bindMethod<W>("recursiveGetChildrenByPos", &W::recursiveGetChildrenByPos);
    lua.bindMethod<W>("recursiveGetChildrenByMarginPos", &W::recursiveGetChildrenByMarginPos);
    lua.bindMethod<W>("recursiveGetChildrenByState", &W::recursiveGetChildrenByState);
    lua.bindMethod<W>("recursiveGetChildrenByStyleName", &W::recursiveGetChildrenByStyleName);
    lua.bindMethod<W>("backwardsGetWidgetById", &W::backwardsGetWidgetById);
    // resize, move and rotate are actions, although they stand among the lookups.
    lua.bindMethod<W>("resize", &W::resize);
    lua.bindMethod<W>("move", &W::move);
    // rotate is a second name for setRotation, which is also bound under its own name in the next
    // group. It is no separate turning step: calling rotate(30) twice makes the same two calls as
    // setRotation(30) twice.
    lua.bindMethod<W>("rotate", &W::setRotation);

    // appearance and text
    lua.bindMethod<W>("setColor", &W::setColor);
    lua.bindMethod<W>("setBackgroundColor", &W::setBackgroundColor);
    lua.bindMethod<W>("setBackgroundOffsetX", &W::setBackgroundOffsetX);
    lua.bindMethod<W>("setBackgroundOffsetY", &W::setBackgroundOffsetY);
    // An offset can be given whole or one axis at a time, and a size whole or by width and height.
    // The icon and image members repeat this pattern, so a new part for one of them is likely to
    // be looked for under the same name in the others.
    lua.bindMethod<W>("setBackgroundOffset", &W::setBackgroundOffset);
    lua.bindMethod<W>("setBackgroundWidth", &W::setBackgroundWidth);
    lua.bindMethod<W>("setBackgroundHeight", &W::setBackgroundHeight);
    lua.bindMethod<W>("setBackgroundSize", &W::setBackgroundSize);
    lua.bindMethod<W>("setBackgroundRect", &W::setBackgroundRect);
    lua.bindMethod<W>("setIcon", &W::setIcon);
    lua.bindMethod<W>("setIconColor", &W::setIconColor);
    lua.bindMethod<W>("setIconOffsetX", &W::setIconOffsetX);
    lua.bindMethod<W>("setIconOffsetY", &W::setIconOffsetY);
    lua.bindMethod<W>("setIconOffset", &W::setIconOffset);
    lua.bindMethod<W>("setIconWidth", &W::setIconWidth);
    lua.bindMethod<W>("setIconHeight", &W::setIconHeight);
    lua.bindMethod<W>("setIconSize", &W::setIconSize);
    lua.bindMethod<W>("setIconRect", &W::setIconRect);
    lua.bindMethod<W>("setIconClip", &W::setIconClip);
    lua.bindMethod<W>("setIconAlign", &W::setIconAlign);
    // Border width and border colour can be written for the whole border or for one side, but they
    // are read one side at a time. A script that wants to know whether the border is even has to
    // compare four values.
    lua.bindMethod<W>("setBorderWidth", &W::setBorderWidth);
    lua.bindMethod<W>("setBorderWidthTop", &W::setBorderWidthTop);
    lua.bindMethod<W>("setBorderWidthRight", &W::setBorderWidthRight);
    lua.bindMethod<W>("setBorderWidthBottom", &W::setBorderWidthBottom);
    lua.bindMethod<W>("setBorderWidthLeft", &W::setBorderWidthLeft);
    lua.bindMethod<W>("setBorderColor", &W::setBorderColor);
    lua.bindMethod<W>("setBorderColorTop", &W::setBorderColorTop);
    lua.bindMethod<W>("setBorderColorRight", &W::setBorderColorRight);
    lua.bindMethod<W>("setBorderColorBottom", &W::setBorderColorBottom);
    lua.bindMethod<W>("setBorderColorLeft", &W::setBorderColorLeft);
    lua.bindMethod<W>("setOpacity", &W::setOpacity);
    lua.bindMethod<W>("setRotation", &W::setRotation);
    lua.bindMethod<W>("getColor", &W::getColor);
    lua.bindMethod<W>("getBackgroundColor", &W::getBackgroundColor);
    lua.bindMethod<W>("getBackgroundOffsetX", &W::getBackgroundOffsetX);
    lua.bindMethod<W>("getBackgroundOffsetY", &W::getBackgroundOffsetY);
    lua.bindMethod<W>("getBackgroundOffset", &W::getBackgroundOffset);
    lua.bindMethod<W>("getBackgroundWidth", &W::getBackgroundWidth);
    lua.bindMethod<W>("getBackgroundHeight", &W::getBackgroundHeight);
    lua.bindMethod<W>("getBackgroundSize", &W::getBackgroundSize);
    lua.bindMethod<W>("getBackgroundRect", &W::getBackgroundRect);
    lua.bindMethod<W>("getIconColor", &W::getIconColor);
    lua.bindMethod<W>("getIconOffsetX", &W::getIconOffsetX);
    lua.bindMethod<W>("getIconOffsetY", &W::getIconOffsetY);
    lua.bindMethod<W>("getIconOffset", &W::getIconOffset);
    lua.bindMethod<W>("getIconWidth", &W::getIconWidth);
    lua.bindMethod<W>("getIconHeight", &W::getIconHeight);
    lua.bindMethod<W>("getIconSize", &W::getIconSize);
    lua.bindMethod<W>("getIconRect", &W::getIconRect);
    lua.bindMethod<W>("getIconClip", &W::getIconClip);
    lua.bindMethod<W>("getIconAlign", &W::getIconAlign);
    // The side stands in the middle of these getters but at the end of the setters:
    // setBorderColorTop is read with getBorderTopColor, and setBorderWidthTop with
    // getBorderTopWidth. The strings follow the C++ names, so a script cannot get from one to the
    // other by changing only set to get.
    lua.bindMethod<W>("getBorderTopColor", &W::getBorderTopColor);
    lua.bindMethod<W>("getBorderRightColor", &W::getBorderRightColor);
    lua.bindMethod<W>("getBorderBottomColor", &W::getBorderBottomColor);
    lua.bindMethod<W>("getBorderLeftColor", &W::getBorderLeftColor);
    lua.bindMethod<W>("getBorderTopWidth", &W::getBorderTopWidth);
    lua.bindMethod<W>("getBorderRightWidth", &W::getBorderRightWidth);
    lua.bindMethod<W>("getBorderBottomWidth", &W::getBorderBottomWidth);
    lua.bindMethod<W>("getBorderLeftWidth", &W::getBorderLeftWidth);
    lua.bindMethod<W>("getImageSource", &W::getImageSource);
    lua.bindMethod<W>("getOpacity", &W::getOpacity);
    lua.bindMethod<W>("getRotation", &W::getRotation);
    lua.bindMethod<W>("setImageSource", &W::setImageSource);
    lua.bindMethod<W>("setImageClip", &W::setImageClip);
    lua.bindMethod<W>("setImageOffsetX", &W::setImageOffsetX);
    lua.bindMethod<W>("setImageOffsetY", &W::setImageOffsetY);
    lua.bindMethod<W>("setImageOffset", &W::setImageOffset);
    lua.bindMethod<W>("setImageWidth", &W::setImageWidth);
    lua.bindMethod<W>("setImageHeight", &W::setImageHeight);
    lua.bindMethod<W>("setImageSize", &W::setImageSize);
    lua.bindMethod<W>("setImageRect", &W::setImageRect);
    lua.bindMethod<W>("setImageColor", &W::setImageColor);
    // Switches are read with a name that begins with is, so this one goes with isImageFixedRatio,
    // and setImageSmooth and setImageAutoResize follow the same rule.
    lua.bindMethod<W>("setImageFixedRatio", &W::setImageFixedRatio);
    lua.bindMethod<W>("setImageRepeated", &W::setImageRepeated);
    lua.bindMethod<W>("setImageSmooth", &W::setImageSmooth);
    lua.bindMethod<W>("setImageAutoResize", &W::setImageAutoResize);
    // Unlike the widget border, the image border keeps the side at the end in both directions:
    // setImageBorderTop is read with getImageBorderTop. setImageBorder writes without naming a
    // side, while reading goes side by side.
    lua.bindMethod<W>("setImageBorderTop", &W::setImageBorderTop);
    lua.bindMethod<W>("setImageBorderRight", &W::setImageBorderRight);
    lua.bindMethod<W>("setImageBorderBottom", &W::setImageBorderBottom);
    lua.bindMethod<W>("setImageBorderLeft", &W::setImageBorderLeft);
    lua.bindMethod<W>("setImageBorder", &W::setImageBorder);
    lua.bindMethod<W>("getImageClip", &W::getImageClip);
    lua.bindMethod<W>("getImageOffsetX", &W::getImageOffsetX);
    lua.bindMethod<W>("getImageOffsetY", &W::getImageOffsetY);
    lua.bindMethod<W>("getImageOffset", &W::getImageOffset);
    lua.bindMethod<W>("getImageWidth", &W::getImageWidth);
    lua.bindMethod<W>("getImageHeight", &W::getImageHeight);
    lua.bindMethod<W>("getImageSize", &W::getImageSize);
    lua.bindMethod<W>("getImageRect", &W::getImageRect);
    lua.bindMethod<W>("getImageColor", &W::getImageColor);
    lua.bindMethod<W>("isImageFixedRatio", &W::isImageFixedRatio);
    lua.bindMethod<W>("isImageSmooth", &W::isImageSmooth);
    lua.bindMethod<W>("isImageAutoResize", &W::isImageAutoResize);
    lua.bindMethod<W>("getImageBorderTop", &W::getImageBorderTop);
    lua.bindMethod<W>("getImageBorderRight", &W::getImageBorderRight);
    lua.bindMethod<W>("getImageBorderBottom", &W::getImageBorderBottom);
    lua.bindMethod<W>("getImageBorderLeft", &W::getImageBorderLeft);
    // The texture's width and height come from other methods than getImageWidth and
    // getImageHeight. A script that works out a scale must not take one pair for the other.
    lua.bindMethod<W>("getImageTextureWidth", &W::getImageTextureWidth);
    lua.bindMethod<W>("getImageTextureHeight", &W::getImageTextureHeight);
    lua.bindMethod<W>("resizeToText", &W::resizeToText);
    lua.bindMethod<W>("clearText", &W::clearText);
    lua.bindMethod<W>("setText", &W::setText);
    // Plain and coloured text come in through different methods, so a change to how text is stored
    // has to cover both setText and setColoredText.
    lua.bindMethod<W>("setColoredText", &W::setColoredText);
    lua.bindMethod<W>("setTextAlign", &W::setTextAlign);
    lua.bindMethod<W>("setTextOffset", &W::setTextOffset);
    lua.bindMethod<W>("setTextWrap", &W::setTextWrap);
    lua.bindMethod<W>("setTextAutoResize", &W::setTextAutoResize);
    lua.bindMethod<W>("setTextVerticalAutoResize", &W::setTextVerticalAutoResize);
    lua.bindMethod<W>("setTextHorizontalAutoResize", &W::setTextHorizontalAutoResize);
    lua.bindMethod<W>("setFont", &W::setFont);
    lua.bindMethod<W>("setFontScale", &W::setFontScale);
    lua.bindMethod<W>("setTTFFont", &W::setTTFFont);
    lua.bindMethod<W>("setStroke", &W::setStroke);
    lua.bindMethod<W>("setShader", &W::setShader);
    lua.bindMethod<W>("getText", &W::getText);
    // getText and getDrawText reach separate methods. Keep both pointers as they are, since
    // scripts may depend on either result.
    lua.bindMethod<W>("getDrawText", &W::getDrawText);
    lua.bindMethod<W>("getTextAlign", &W::getTextAlign);
    lua.bindMethod<W>("getTextOffset", &W::getTextOffset);
    lua.bindMethod<W>("getFont", &W::getFont);
    lua.bindMethod<W>("getTextSize", &W::getTextSize);
    lua.bindMethod<W>("hasShader", &W::hasShader);
    lua.bindMethod<W>("hide", &W::hide);
    lua.bindMethod<W>("show", &W::show);
    lua.bindMethod<W>("disable", &W::disable);
    lua.bindMethod<W>("enable", &W::enable);
    lua.bindMethod<W>("isActive", &W::isActive);
    lua.bindMethod<W>("isEnabled", &W::isEnabled);
    lua.bindMethod<W>("isDisabled", &W::isDisabled);
    lua.bindMethod<W>("isFocused", &W::isFocused);
    lua.bindMethod<W>("isHovered", &W::isHovered);
    lua.bindMethod<W>("isChildHovered", &W::isChildHovered);
    lua.bindMethod<W>("isPressed", &W::isPressed);
    lua.bindMethod<W>("isFirst", &W::isFirst);
    lua.bindMethod<W>("isMiddle", &W::isMiddle);
    lua.bindMethod<W>("isLast", &W::isLast);
    lua.bindMethod<W>("isAlternate", &W::isAlternate);
    lua.bindMethod<W>("isChecked", &W::isChecked);
    lua.bindMethod<W>("isOn", &W::isOn);
    lua.bindMethod<W>("isDragging", &W::isDragging);
    lua.bindMethod<W>("isHidden", &W::isHidden);
    lua.bindMethod<W>("isExplicitlyEnabled", &W::isExplicitlyEnabled);
    lua.bindMethod<W>("isExplicitlyVisible", &W::isExplicitlyVisible);
    lua.bindMethod<W>("isFocusable", &W::isFocusable);
    lua.bindMethod<W>("isPhantom", &W::isPhantom);
    lua.bindMethod<W>("isDraggable", &W::isDraggable);
    lua.bindMethod<W>("isFixedSize", &W::isFixedSize);
    lua.bindMethod<W>("isClipping", &W::isClipping);
    lua.bindMethod<W>("isDestroyed", &W::isDestroyed);
    lua.bindMethod<W>("isFirstOnStyle", &W::isFirstOnStyle);
    lua.bindMethod<W>("isTextWrap", &W::isTextWrap);
    lua.bindMethod<W>("hasChildren", &W::hasChildren);
    // The point tests and the intersection tests come in the same three forms: plain, margin and
    // padding. They go with getRect, getMarginRect and getPaddingRect, so a script should test
    // with the form that matches the rectangle it works with.
    lua.bindMethod<W>("containsMarginPoint", &W::containsMarginPoint);
    lua.bindMethod<W>("containsPaddingPoint", &W::containsPaddingPoint);
    lua.bindMethod<W>("containsPoint", &W::containsPoint);
    lua.bindMethod<W>("intersects", &W::intersects);
    lua.bindMethod<W>("intersectsMargin", &W::intersectsMargin);
    lua.bindMethod<W>("intersectsPadding", &W::intersectsPadding);

    // getters
    lua.bindMethod<W>("getId", &W::getId);
    lua.bindMethod<W>("getSource", &W::getSource);
    lua.bindMethod<W>("getParent", &W::getParent);
    lua.bindMethod<W>("getFocusedChild", &W::getFocusedChild);
    lua.bindMethod<W>("getHoveredChild", &W::getHoveredChild);
    // The type that the method returns decides what the script receives. Changing that type in
    // UIWidget can alter what Lua sees although this line stays the same.
    lua.bindMethod<W>("getChildren", &W::getChildren);
    lua.bindMethod<W>("getReverseChildren", &W::getReverseChildren);
    lua.bindMethod<W>("getFirstChild", &W::getFirstChild);
    lua.bindMethod<W>("getLastChild", &W::getLastChild);
    lua.bindMethod<W>("getLayout", &W::getLayout);
    lua.bindMethod<W>("getStyle", &W::getStyle);
    lua.bindMethod<W>("getChildCount", &W::getChildCount);
    lua.bindMethod<W>("getLastFocusReason", &W::getLastFocusReason);
    lua.bindMethod<W>("getAutoFocusPolicy", &W::getAutoFocusPolicy);
    lua.bindMethod<W>("getAutoRepeatDelay", &W::getAutoRepeatDelay);
    lua.bindMethod<W>("getVirtualOffset", &W::getVirtualOffset);
    lua.bindMethod<W>("getStyleName", &W::getStyleName);
    lua.bindMethod<W>("getLastClickPosition", &W::getLastClickPosition);

    // geometry setters
    lua.bindMethod<W>("setX", &W::setX);
    lua.bindMethod<W>("setY", &W::setY);
    // The Lua name and the C++ name differ here: setWidth in a script runs setWidthSpec, and
    // setHeight runs setHeightSpec. getWidth and getHeight run the methods of the same name.
    // Changing the pointer to match the string would make scripts call a different method.
    lua.bindMethod<W>("setWidth", &W::setWidthSpec);
    lua.bindMethod<W>("setHeight", &W::setHeightSpec);
    lua.bindMethod<W>("setSize", &W::setSize);
    // Limits can be given as single lengths or as a whole size. Each of these six setters has a
    // getter of the matching name below, so keep the two groups in step when adding a limit.
    lua.bindMethod<W>("setMinWidth", &W::setMinWidth);
    lua.bindMethod<W>("setMaxWidth", &W::setMaxWidth);
    lua.bindMethod<W>("setMinHeight", &W::setMinHeight);
    lua.bindMethod<W>("setMaxHeight", &W::setMaxHeight);
    lua.bindMethod<W>("setMinSize", &W::setMinSize);
    lua.bindMethod<W>("setMaxSize", &W::setMaxSize);
    lua.bindMethod<W>("setPosition", &W::setPosition);

    // box model
    lua.bindMethod<W>("setMargin", &W::setMargin);
    // Margin and padding have the same seven setters: one general, one for each direction and one
    // for each side. Reading is by side only, so a script that wants the whole horizontal margin
    // adds two values: a getMarginLeft of 3 and a getMarginRight of 5 make 8.
    lua.bindMethod<W>("setMarginHorizontal", &W::setMarginHorizontal);
    lua.bindMethod<W>("setMarginVertical", &W::setMarginVertical);
    lua.bindMethod<W>("setMarginTop", &W::setMarginTop);
    lua.bindMethod<W>("setMarginRight", &W::setMarginRight);
    lua.bindMethod<W>("setMarginBottom", &W::setMarginBottom);
    lua.bindMethod<W>("setMarginLeft", &W::setMarginLeft);
    lua.bindMethod<W>("setPadding", &W::setPadding);
    lua.bindMethod<W>("setPaddingHorizontal", &W::setPaddingHorizontal);
    lua.bindMethod<W>("setPaddingVertical", &W::setPaddingVertical);
    lua.bindMethod<W>("setPaddingTop", &W::setPaddingTop);
    lua.bindMethod<W>("setPaddingRight", &W::setPaddingRight);
    lua.bindMethod<W>("setPaddingBottom", &W::setPaddingBottom);
    lua.bindMethod<W>("setPaddingLeft", &W::setPaddingLeft);
    // setTop, setBottom, setRight and setLeft are methods of their own. They are neither short
    // names for the margin setters above nor other names for setX and setY.
    lua.bindMethod<W>("setTop", &W::setTop);
    lua.bindMethod<W>("setBottom", &W::setBottom);
    lua.bindMethod<W>("setRight", &W::setRight);
    lua.bindMethod<W>("setLeft", &W::setLeft);
    lua.bindMethod<W>("setPlacement", &W::setPlacement);

    lua.bindMethod<W>("getX", &W::getX);
    lua.bindMethod<W>("getY", &W::getY);
    lua.bindMethod<W>("getPosition", &W::getPosition);
    lua.bindMethod<W>("getCenter", &W::getCenter);
    lua.bindMethod<W>("getWidth", &W::getWidth);
    lua.bindMethod<W>("getHeight", &W::getHeight);
    lua.bindMethod<W>("getSize", &W::getSize);
    lua.bindMethod<W>("getRect", &W::getRect);
    lua.bindMethod<W>("getMinWidth", &W::getMinWidth);
    lua.bindMethod<W>("getMaxWidth", &W::getMaxWidth);
    lua.bindMethod<W>("getMinHeight", &W::getMinHeight);
    lua.bindMethod<W>("getMaxHeight", &W::getMaxHeight);
    lua.bindMethod<W>("getMinSize", &W::getMinSize);
    lua.bindMethod<W>("getMaxSize", &W::getMaxSize);
    lua.bindMethod<W>("getMarginTop", &W::getMarginTop);
    lua.bindMethod<W>("getMarginRight", &W::getMarginRight);
    lua.bindMethod<W>("getMarginBottom", &W::getMarginBottom);
    lua.bindMethod<W>("getMarginLeft", &W::getMarginLeft);
    lua.bindMethod<W>("getPaddingTop", &W::getPaddingTop);
    lua.bindMethod<W>("getPaddingRight", &W::getPaddingRight);
    lua.bindMethod<W>("getPaddingBottom", &W::getPaddingBottom);
    lua.bindMethod<W>("getPaddingLeft", &W::getPaddingLeft);

    // Members the widget-look code and the HTML code add come after these.
    lua.bindMethod<W>("hasAnchoredLayout", &W::hasAnchoredLayout);
    // On a widget this is a single call, whereas a layout object has disableUpdates and
    // enableUpdates as a pair. Do not expect a matching enable call among the widget binds.
    lua.bindMethod<W>("disableUpdateTemporarily", &W::disableUpdateTemporarily);
    // The draw order is set part by part, with five setters for background, image, icon, text and
    // border. Another drawn part would need a bind of its own here before scripts could order it.
    lua.bindMethod<W>("setBackgroundDrawOrder", &W::setBackgroundDrawOrder);
    lua.bindMethod<W>("setImageDrawOrder", &W::setImageDrawOrder);
    lua.bindMethod<W>("setIconDrawOrder", &W::setIconDrawOrder);
    lua.bindMethod<W>("setTextDrawOrder", &W::setTextDrawOrder);
    lua.bindMethod<W>("setBorderDrawOrder", &W::setBorderDrawOrder);
    lua.bindMethod<W>("getTextByPos", &W::getTextByPos);
    lua.bindMethod<W>("setEventListener", &W::setEventListener);
    lua.bindMethod<W>("hasEventListener", &W::hasEventListener);
    lua.bindMethod<W>("removeEventListener", &W::removeEventListener);
    lua.bindMethod<W>("getNextWidget", &W::getNextWidget);
    lua.bindMethod<W>("getPrevWidget", &W::getPrevWidget);
    lua.bindMethod<W>("isOnHtml", &W::isOnHtml);
    // append, prepend, insert and remove are bound to methods of their own and are not other names
    // for addChild, insertChild and removeChild above. Pointing one set at the other would change
    // which code scripts run.
    lua.bindMethod<W>("append", &W::append);
    lua.bindMethod<W>("prepend", &W::prepend);
    lua.bindMethod<W>("insert", &W::insert);
    lua.bindMethod<W>("html", &W::html);
    lua.bindMethod<W>("remove", &W::remove);
    lua.bindMethod<W>("getHtmlId", &W::getHtmlId);
    lua.bindMethod<W>("querySelectorAll", &W::querySelectorAll);
    lua.bindMethod<W>("querySelector", &W::querySelector);
    lua.bindMethod<W>("setTextOverflowLength", &W::setTextOverflowLength);
    lua.bindMethod<W>("setTextOverflowCharacter", &W::setTextOverflowCharacter);
}

// Registers the layout family from the top down: the common base, the box layout with its vertical
// and horizontal forms, then the grid and the anchor layout. Each base stands before the classes
// that name it, so put a new layout below its own base. Only the four end forms have a create;
// UILayout and UIBoxLayout carry shared methods and cannot be made from Lua through these binds.
void registerUILayoutClasses()
{
    LuaInterface& lua = g_lua;

    lua.registerBoundClass<UILayout, LuaObject>();
    lua.bindMethod<UILayout>("update", &UILayout::update);
    lua.bindMethod<UILayout>("updateLater", &UILayout::updateLater);
    lua.bindMethod<UILayout>("applyStyle", &UILayout::applyStyle);
    lua.bindMethod<UILayout>("addWidget", &UILayout::addWidget);
    lua.bindMethod<UILayout>("removeWidget", &UILayout::removeWidget);
    // Turning updates off and on takes two calls, so a script that disables them around a batch of
    // changes has to enable them again itself. isUpdateDisabled tells which state the layout is
    // in.
    lua.bindMethod<UILayout>("disableUpdates", &UILayout::disableUpdates);
    lua.bindMethod<UILayout>("enableUpdates", &UILayout::enableUpdates);
    lua.bindMethod<UILayout>("setParent", &UILayout::setParent);
    lua.bindMethod<UILayout>("getParentWidget", &UILayout::getParentWidget);
    lua.bindMethod<UILayout>("isUpdateDisabled", &UILayout::isUpdateDisabled);
    lua.bindMethod<UILayout>("isUpdating", &UILayout::isUpdating);
    // A script can hold a layout without knowing its kind, for instance one from getLayout on a
    // widget. These five tests let it ask before calling a method that only one kind binds, such
    // as setCellSize on a grid.
    lua.bindMethod<UILayout>("isUIAnchorLayout", &UILayout::isUIAnchorLayout);
    lua.bindMethod<UILayout>("isUIBoxLayout", &UILayout::isUIBoxLayout);
    lua.bindMethod<UILayout>("isUIHorizontalLayout", &UILayout::isUIHorizontalLayout);
    lua.bindMethod<UILayout>("isUIVerticalLayout", &UILayout::isUIVerticalLayout);
    lua.bindMethod<UILayout>("isUIGridLayout", &UILayout::isUIGridLayout);

    // Spacing and fitting to children are bound once here and not repeated for the vertical and
    // horizontal layouts, which both name this class as their base.
    lua.registerBoundClass<UIBoxLayout, UILayout>();
    lua.bindMethod<UIBoxLayout>("setSpacing", &UIBoxLayout::setSpacing);
    lua.bindMethod<UIBoxLayout>("setFitChildren", &UIBoxLayout::setFitChildren);

    lua.registerBoundClass<UIVerticalLayout, UIBoxLayout>();
    // The widget goes straight to the constructor, whose address cannot be taken, hence the
    // lambda. The result is typed as the vertical layout itself and not as a base class. The
    // lambda does not call setLayout on the parent.
    lua.bindStatic<UIVerticalLayout>(
        "create", [](const UIWidgetPtr& parent) { return std::make_shared<UIVerticalLayout>(parent); });
    lua.bindMethod<UIVerticalLayout>("setAlignBottom", &UIVerticalLayout::setAlignBottom);
    lua.bindMethod<UIVerticalLayout>("isAlignBottom", &UIVerticalLayout::isAlignBottom);

    lua.registerBoundClass<UIHorizontalLayout, UIBoxLayout>();
    lua.bindStatic<UIHorizontalLayout>(
        "create", [](const UIWidgetPtr& parent) { return std::make_shared<UIHorizontalLayout>(parent); });
    // The alignment switch is named after the far end of the layout's own axis: right here, bottom
    // for the vertical layout. A script that handles both kinds has to call a different name for
    // each.
    lua.bindMethod<UIHorizontalLayout>("setAlignRight", &UIHorizontalLayout::setAlignRight);

    lua.registerBoundClass<UIGridLayout, UILayout>();
    lua.bindStatic<UIGridLayout>("create",
                                 [](const UIWidgetPtr& parent) { return std::make_shared<UIGridLayout>(parent); });
    lua.bindMethod<UIGridLayout>("setCellSize", &UIGridLayout::setCellSize);
    // Cell width and cell height can be set apart, but they are read together through getCellSize.
    lua.bindMethod<UIGridLayout>("setCellWidth", &UIGridLayout::setCellWidth);
    lua.bindMethod<UIGridLayout>("setCellHeight", &UIGridLayout::setCellHeight);
    lua.bindMethod<UIGridLayout>("setCellSpacing", &UIGridLayout::setCellSpacing);
    lua.bindMethod<UIGridLayout>("setFlow", &UIGridLayout::setFlow);
    lua.bindMethod<UIGridLayout>("setNumColumns", &UIGridLayout::setNumColumns);
    lua.bindMethod<UIGridLayout>("setNumLines", &UIGridLayout::setNumLines);
    lua.bindMethod<UIGridLayout>("getNumColumns", &UIGridLayout::getNumColumns);
    lua.bindMethod<UIGridLayout>("getNumLines", &UIGridLayout::getNumLines);
    lua.bindMethod<UIGridLayout>("getCellSize", &UIGridLayout::getCellSize);
    lua.bindMethod<UIGridLayout>("getCellSpacing", &UIGridLayout::getCellSpacing);
    // UILayout binds this name too. The grid class gets an entry of its own here, so renaming the
    // test for scripts means changing both lines.
    lua.bindMethod<UIGridLayout>("isUIGridLayout", &UIGridLayout::isUIGridLayout);

    lua.registerBoundClass<UIAnchorLayout, UILayout>();
    lua.bindStatic<UIAnchorLayout>("create",
                                   [](const UIWidgetPtr& parent) { return std::make_shared<UIAnchorLayout>(parent); });
    // These act on the layout object. UIWidget binds centerIn and fill of its own, and an argument
    // list that suits one class need not suit the other.
    lua.bindMethod<UIAnchorLayout>("removeAnchors", &UIAnchorLayout::removeAnchors);
    lua.bindMethod<UIAnchorLayout>("centerIn", &UIAnchorLayout::centerIn);
    lua.bindMethod<UIAnchorLayout>("fill", &UIAnchorLayout::fill);
}

// Adds cursor, selection, editing and scrolling members to what a widget already offers. UIWidget
// is named as the base, so the general text members such as setText, getText and setFont are not
// bound again here.
void registerUITextEditClass()
{
    LuaInterface& lua = g_lua;
    using E = UITextEdit;

    lua.registerBoundClass<E, UIWidget>();
    lua.bindStatic<E>("create", [] { return std::make_shared<UITextEdit>(); });
    // A call with one argument does not scroll to the cursor.
    lua.bindMethod<E>("setCursorPos", &E::setCursorPos);
    // A pointer to a member carries no default arguments, so defaults written in the class
    // declaration do not by themselves apply to calls from Lua. Giving a bound method a new
    // parameter can therefore affect existing scripts even if C++ callers need no change.
    lua.bindMethod<E>("setSelection", &E::setSelection);
    lua.bindMethod<E>("setCursorVisible", &E::setCursorVisible);
    // This switch is read with isChangingCursorImage, a name that cannot be guessed from the
    // setter.
    lua.bindMethod<E>("setChangeCursorImage", &E::setChangeCursorImage);
    lua.bindMethod<E>("setTextHidden", &E::setTextHidden);
    lua.bindMethod<E>("setValidCharacters", &E::setValidCharacters);
    lua.bindMethod<E>("setShiftNavigation", &E::setShiftNavigation);
    lua.bindMethod<E>("setMultiline", &E::setMultiline);
    // Editing and selecting are separate switches, each with its own test, so scripts can set one
    // without naming the other.
    lua.bindMethod<E>("setEditable", &E::setEditable);
    lua.bindMethod<E>("setSelectable", &E::setSelectable);
    lua.bindMethod<E>("setSelectionColor", &E::setSelectionColor);
    lua.bindMethod<E>("setSelectionBackgroundColor", &E::setSelectionBackgroundColor);
    lua.bindMethod<E>("setMaxLength", &E::setMaxLength);
    lua.bindMethod<E>("setTextVirtualOffset", &E::setTextVirtualOffset);
    lua.bindMethod<E>("getTextVirtualOffset", &E::getTextVirtualOffset);
    // The offset above can be both set and read, but this size and the total size are read-only
    // for scripts.
    lua.bindMethod<E>("getTextVirtualSize", &E::getTextVirtualSize);
    lua.bindMethod<E>("getTextTotalSize", &E::getTextTotalSize);
    lua.bindMethod<E>("moveCursorHorizontally", &E::moveCursorHorizontally);
    lua.bindMethod<E>("moveCursorVertically", &E::moveCursorVertically);
    lua.bindMethod<E>("appendText", &E::appendText);
    lua.bindMethod<E>("wrapText", &E::wrapText);
    lua.bindMethod<E>("removeCharacter", &E::removeCharacter);
    lua.bindMethod<E>("blinkCursor", &E::blinkCursor);
    // The string follows the C++ method name, and delete is a keyword that no C++ method can have
    // as its name.
    lua.bindMethod<E>("del", &E::del);
    lua.bindMethod<E>("paste", &E::paste);
    lua.bindMethod<E>("copy", &E::copy);
    lua.bindMethod<E>("cut", &E::cut);
    lua.bindMethod<E>("selectAll", &E::selectAll);
    lua.bindMethod<E>("clearSelection", &E::clearSelection);
    lua.bindMethod<E>("getDisplayedText", &E::getDisplayedText);
    lua.bindMethod<E>("getSelection", &E::getSelection);
    lua.bindMethod<E>("getTextPos", &E::getTextPos);
    lua.bindMethod<E>("getCursorPos", &E::getCursorPos);
    lua.bindMethod<E>("getMaxLength", &E::getMaxLength);
    // Both ends of the selection are set through the one call setSelection but read one at a time.
    // getSelection is a further method and not a short form of these two.
    lua.bindMethod<E>("getSelectionStart", &E::getSelectionStart);
    lua.bindMethod<E>("getSelectionEnd", &E::getSelectionEnd);
    lua.bindMethod<E>("getSelectionColor", &E::getSelectionColor);
    lua.bindMethod<E>("getSelectionBackgroundColor", &E::getSelectionBackgroundColor);
    lua.bindMethod<E>("hasSelection", &E::hasSelection);
    lua.bindMethod<E>("isEditable", &E::isEditable);
    lua.bindMethod<E>("isSelectable", &E::isSelectable);
    lua.bindMethod<E>("isCursorVisible", &E::isCursorVisible);
    lua.bindMethod<E>("isChangingCursorImage", &E::isChangingCursorImage);
    lua.bindMethod<E>("isTextHidden", &E::isTextHidden);
    lua.bindMethod<E>("isShiftNavigation", &E::isShiftNavigation);
    lua.bindMethod<E>("isMultiline", &E::isMultiline);
}

// Follows the same pattern as the other widget classes at its smallest: register with the base,
// bind create, bind the members. It is a handy model for a new widget type, which also needs its
// function called after the one that registers its base.
void registerUIQrCodeClass()
{
    LuaInterface& lua = g_lua;
    using W = UIQrCode;
    lua.registerBoundClass<W, UIWidget>();
    lua.bindStatic<W>("create", [] { return std::make_shared<UIQrCode>(); });
    lua.bindMethod<W>("getCode", &W::getCode);
    // The code border has its own getter and setter here and is separate from the widget border
    // that setBorderWidth changes. A script that wants both has to set both.
    lua.bindMethod<W>("getCodeBorder", &W::getCodeBorder);
    lua.bindMethod<W>("setCode", &W::setCode);
    lua.bindMethod<W>("setCodeBorder", &W::setCodeBorder);
}

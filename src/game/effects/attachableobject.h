#pragma once

// The base of every map object that effects, particles and widgets can be attached to (things
// and tiles). Its attachment data is made on demand; objects that never get an attachment pay
// one null pointer. Logic thread only.

#include <memory>
#include <string>
#include <vector>

#include "game/declarations.h"
#include "lua/luaobject.h"

class UIWidget;
using UIWidgetPtr = std::shared_ptr<UIWidget>;

class AttachableObject : public LuaObject
{
public:
    AttachableObject();
    // A copy (an item's clone) gets attachment lists of its own holding the same effects and
    // particles; attached widgets are not copied, a widget has one owner.
    AttachableObject(const AttachableObject& other);
    AttachableObject& operator=(const AttachableObject&) = delete;
    ~AttachableObject() override;

    virtual LuaObjectPtr asLuaObject() = 0;
    virtual bool isTile() { return false; }
    virtual bool isThing() { return false; }
    virtual void beforeAttachEffect(const AttachedEffectPtr& /*effect*/) {}
    virtual void onAttachEffect(const AttachedEffectPtr& /*effect*/) {}
    virtual void onDetachEffect(const AttachedEffectPtr& /*effect*/) {}

    // ---- attached widgets ----
    // A widget floats over its owner on the game map; it has one owner, and the map lists it
    // with a weak hold on that owner. The widget hears "onAttached" and "onDetached" with the
    // owner; destroyed from elsewhere (Lua), it leaves its owner by itself.
    // The list, or a shared empty one when nothing was ever attached.
    const std::vector<UIWidgetPtr>& getAttachedWidgets() const;
    // Nothing for an empty pointer or a widget of this owner; a widget the map already lists
    // (another owner's) is refused with an error line.
    void attachWidget(const UIWidgetPtr& widget);
    // Takes the widget off ("onDetached" first, then the map destroys it); false when it is
    // not attached here.
    bool detachWidget(UIWidgetPtr widget);
    bool detachWidgetById(const std::string& id);
    UIWidgetPtr getAttachedWidgetById(const std::string& id) const;
    bool isWidgetAttached(const UIWidgetPtr& widget) const;
    // Destroys every attached widget, raising "onDetached" on each when callEvent is set.
    void clearAttachedWidgets(bool callEvent);

protected:
    // The attached effects, particles and widgets; filled by the attachment operations.
    struct Data;
    std::unique_ptr<Data> m_data;

private:
    // The destructor's part for widgets: destroyed silently, on the logic thread (posted
    // there when the owner dies elsewhere, as in a draw task's tile list).
    void releaseAttachedWidgets();
};

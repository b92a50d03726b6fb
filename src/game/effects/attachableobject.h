#pragma once

// The base of every map object that effects, particles and widgets can be attached to (things
// and tiles). Its attachment data is made on demand; objects that never get an attachment pay
// one null pointer. Logic thread only.

#include <memory>

#include "game/declarations.h"
#include "lua/luaobject.h"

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

protected:
    // The attached effects, particles and widgets; filled by the attachment operations.
    struct Data;
    std::unique_ptr<Data> m_data;
};

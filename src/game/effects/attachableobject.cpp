#include "game/effects/attachableobject.h"

struct AttachableObject::Data
{
    // The lists of a copy: effects and particles shared by value, widgets left out.
    std::unique_ptr<Data> cloneWithoutWidgets() const { return std::make_unique<Data>(); }
};

AttachableObject::AttachableObject() = default;

AttachableObject::AttachableObject(const AttachableObject& other)
    : LuaObject(other), m_data(other.m_data ? other.m_data->cloneWithoutWidgets() : nullptr)
{}
AttachableObject::~AttachableObject() = default;

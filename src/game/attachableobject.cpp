#include "game/attachableobject.h"

struct AttachableObject::Data
{};

AttachableObject::AttachableObject() = default;
AttachableObject::~AttachableObject() = default;

#include "util/exception.h"

namespace stdext {

// Out of line so the vtables live in one translation unit.
exception::~exception() noexcept = default;
cast_exception::~cast_exception() noexcept = default;
string_error::~string_error() noexcept = default;

} // namespace stdext

#pragma once

// What a manifest lists: the functions of a global table, or of a class table with its base,
// by their Lua names in registration order.

#include <string>
#include <vector>

namespace manifest {

using Names = std::vector<std::string>;

struct Table
{
    std::string name;
    Names functions;
};

struct Class
{
    std::string name;
    std::string base;
    Names functions; // static create first where the class has one
};

} // namespace manifest

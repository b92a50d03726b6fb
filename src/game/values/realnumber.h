#pragma once

// A markup value as a real number: only "-0123456789.", a '-' only in front, at most one '.'
// and never first or last; "-" alone and results that are not finite are refused. The empty
// text reads as 0. Throws LUMLException "failed to cast node value '<text>' to type 'double'".

#include <string_view>

class LUMLNode;

double readRealNumber(const LUMLNode& node);
bool parseRealNumber(std::string_view text, double& out);

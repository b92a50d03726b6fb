#pragma once

// Writes a LUML tree as text the parser reads back to the same tree.

#include <string>

#include "luml/lumlnode.h"

class LUMLEmitter
{
public:
    // The node's line at `depth` (two spaces a level) and its subtree; depth -1 writes only the
    // children, at depth 0. No final newline.
    static std::string emitNode(const LUMLNode& node, int depth);
    // Appending form of emitNode. `lastInText`: nothing follows the node's subtree except the
    // final newline a document adds (see the .cpp on why that matters).
    static void emitNode(std::string& out, const LUMLNode& node, int depth, bool lastInText);
};

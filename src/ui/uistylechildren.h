#pragma once

// The children a style parser walks (logic thread).

#include <absl/container/inlined_vector.h>

#include "luml/lumlnode.h"

// The non-null children of a style node, taken before the walk, so that a handler that changes
// the node while it is walked changes nothing of the walk. A style of a few entries stays off
// the heap: LUMLNode::children() allocated a list for every parse of every widget's style.
using StyleChildren = absl::InlinedVector<LUMLNodePtr, 8>;

inline StyleChildren styleChildren(const LUMLNode& node)
{
    StyleChildren out;
    for (const LUMLNodePtr& child : node.allChildren())
        if (!child->isNull())
            out.push_back(child);
    return out;
}

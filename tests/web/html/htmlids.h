#pragma once

#include <string>
#include <vector>

#include "web/html/htmlnode.h"

// The "id" attributes of the nodes, in order.
inline std::vector<std::string> ids(HtmlNodeSpan nodes)
{
    std::vector<std::string> result;
    for (const HtmlNodePtr& node : nodes)
        result.push_back(node->getAttribute("id"));
    return result;
}

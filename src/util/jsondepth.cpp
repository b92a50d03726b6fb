#include "util/jsondepth.h"

#include "util/exception.h"

namespace stdext {

bool json_depth_within(std::string_view text, size_t maxDepth)
{
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped byte cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > maxDepth)
                    return false;
                break;
            case ']':
            case '}':
                if (depth > 0)
                    --depth;
                break;
            default: break;
        }
    }
    return true;
}

void require_json_depth(std::string_view text, size_t maxDepth)
{
    if (!json_depth_within(text, maxDepth))
        throw exception("JSON nested deeper than {} levels", maxDepth);
}

} // namespace stdext

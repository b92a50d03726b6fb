// Reads arbitrary bytes as LUML. Besides not crashing or hanging, every text that parses must
// be written by the emitter as text that parses back to the same tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "core/logging/logger.h"
#include "luml/lumldocument.h"

namespace {

[[noreturn]] void mismatch(const char* what, const std::string& emitted)
{
    std::fprintf(stderr, "round trip: %s\n--- emitted ---\n%s--- end ---\n", what, emitted.c_str());
    std::abort();
}

// Two siblings of one tag where one is unique cannot be written: reading them back keeps only
// the later one. Parsing makes such trees only through variable definitions (the variables pass
// marks every definition unique, also bare "&x" lines given twice). One pass over each node's
// children with their tags looked up (a megabyte document has thousands of siblings).
bool writable(const LUMLNode& node)
{
    struct Seen
    {
        bool twice = false;
        bool unique = false;
    };
    std::unordered_map<std::string_view, Seen> tags;
    for (const auto& child : node.allChildren()) {
        if (child->hasTag()) {
            const auto [it, fresh] = tags.try_emplace(child->tag());
            it->second.twice = it->second.twice || !fresh;
            it->second.unique = it->second.unique || child->isUnique();
            if (it->second.twice && it->second.unique)
                return false;
        }
    }
    for (const auto& child : node.allChildren())
        if (!writable(*child))
            return false;
    return true;
}

void compare(const LUMLNode& a, const LUMLNode& b, const std::string& emitted)
{
    if (a.size() != b.size())
        mismatch("child count", emitted);
    for (int i = 0; i < a.size(); ++i) {
        const LUMLNode& x = *a.atIndex(i);
        const LUMLNode& y = *b.atIndex(i);
        if (x.tag() != y.tag())
            mismatch("tag", emitted);
        // A list entry's unique flag has no effect and the format cannot express it.
        if (x.hasTag() && x.isUnique() != y.isUnique())
            mismatch("unique flag", emitted);
        if (x.isNull() != y.isNull())
            mismatch("null flag", emitted);
        if (!x.isNull() && x.value() != y.value())
            mismatch("value", emitted);
        compare(x, y, emitted);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Variable problems are logged; only fatal lines would be written.
    g_logger.setLevel(Fw::LogFatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LUMLDocumentPtr doc;
    try {
        doc = LUMLDocument::parseString(text, "fuzz");
    } catch (const LUMLException&) {
        return 0;
    }
    const std::string emitted = doc->emit();
    if (!writable(*doc))
        return 0;
    LUMLDocumentPtr back;
    try {
        back = LUMLDocument::parseString(emitted, "fuzz");
    } catch (const LUMLException& e) {
        mismatch(e.what(), emitted);
    }
    compare(*doc, *back, emitted);
    return 0;
}

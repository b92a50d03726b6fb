#pragma once

// A bound on how deeply the JSON the program reads from outside (web-login replies, the HTTP
// log's bodies, the asset and sound catalogues) may nest, checked over the raw text before a
// JSON library sees it: the library's writer, and our own walks over a parsed value, recurse
// once per level, so a reply nested 100,000 deep would overflow a thread's stack.
// Threads: any; no state.

#include <cstddef>
#include <string_view>

namespace stdext {

// Real documents nest a handful of levels (a login reply's characters and worlds, a catalogue
// of flat entries); 512 leaves room for anything a service may grow into while every recursive
// walk over the value stays a few hundred frames deep, far inside any thread's stack.
inline constexpr size_t kMaxJsonDepth = 512;

// True when no array or object of `text` lies deeper than `maxDepth` (the outermost one is
// level 1). One pass over the bytes, without recursion or allocation; brackets inside strings
// do not count. Malformed text is left to the parser: where the two would part, the parser
// stops first.
bool json_depth_within(std::string_view text, size_t maxDepth = kMaxJsonDepth);

// Throws stdext::exception "JSON nested deeper than N levels" when the text nests deeper.
void require_json_depth(std::string_view text, size_t maxDepth = kMaxJsonDepth);

} // namespace stdext

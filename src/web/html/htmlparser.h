#pragma once

// The forgiving HTML parser of module documents: any byte string gives a tree under a document
// node tagged "root", repaired by fixed rules, never an error. Text of the form "{{ expr }}"
// becomes an expression node. Runs on the logic thread; the fixed name sets are constants.

#include <string>
#include <string_view>
#include <vector>

#include "web/html/htmlnode.h"

HtmlNodePtr parseHtml(std::string_view text);

// Character references (&amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones, which become
// UTF-8); anything unknown stays as written.
std::string decodeCharacterReferences(std::string_view text);

// Pops the open elements that a start tag of `tag` ends by implication ("p" before "div",
// "li" before "li", ...); at most 32, never the document node (the first entry).
void closeImpliedElements(std::string_view tag, std::vector<HtmlNode*>& openElements);

// "script", "style", "title", "textarea", "option": elements whose directly contained text is
// kept in their own `text` ("script" and "style" verbatim, the others decoded).
bool isRawTextElement(std::string_view tag);

// The parser's append steps: a node or a run of character data goes under `parent`, plain text
// merging into a preceding plain text node, elements registered in `root`'s indexes.
void appendParsedNode(HtmlNode& root, HtmlNode& parent, HtmlNodePtr node);
void appendParsedText(HtmlNode& root, HtmlNode& parent, std::string_view text);
// Places a set-aside node in front of `parent`'s children.
void prependParsedNode(HtmlNode& root, HtmlNode& parent, HtmlNodePtr node);

constexpr bool isHtmlWhitespace(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
// The names of a "class" value, split at HTML white space.
std::vector<std::string> splitClassNames(std::string_view value);

// Reads the attributes of one start tag; leaves `pos` on the '>' or "/>" that ends it.
void parseAttributes(HtmlAttributes& attributes, std::vector<std::string>& classes, std::string_view text, size_t& pos);
// The bytes from pos up to the first `c` (or the end); pos is left on that byte.
std::string readUntilChar(std::string_view text, size_t& pos, char c);
void skipHtmlWhitespace(std::string_view text, size_t& pos);

// The trimmed value with "px" appended when it is all decimal digits.
std::string toPixelValue(std::string_view value);
// Every byte through the C library's tolower.
std::string toLowerCopy(std::string_view text);

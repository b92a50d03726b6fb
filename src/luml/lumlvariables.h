#pragma once

// Variables of a LUML tree: a child tagged "&name" defines name for its siblings and their
// subtrees; a value that is exactly "$name" (or "$&name") is replaced by the variable's text.
// Problems are logged, never thrown; the value concerned keeps its text.

#include <string>
#include <string_view>

#include "luml/lumldocument.h"

namespace luml {

// Substitutes the variables of the node's subtree. `scope` is what is visible from above and
// is not changed. With a document, the node's own definitions are recorded in its globals.
void applyVariables(LUMLNode& node, const LUMLVariableMap& scope, LUMLDocument* document = nullptr);

// One pair of matching enclosing quotes (double or single) removed, when there is one.
std::string unquoteText(std::string_view text);

} // namespace luml

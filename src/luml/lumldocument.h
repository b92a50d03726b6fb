#pragma once

// The root of a LUML tree: a node whose children are the top-level entries, plus the
// variables defined directly under it (its globals). Same thread rules as LUMLNode.

#include <iosfwd>
#include <string>
#include <string_view>

#include <absl/container/flat_hash_map.h>

#include "luml/lumlnode.h"

// Variable name -> variable text.
using LUMLVariableMap = absl::flat_hash_map<std::string, std::string>;

class LUMLDocument : public LUMLNode
{
public:
    // An empty document tagged "doc".
    static LUMLDocumentPtr create();

    // Reads the file through the resource manager (relative names resolve against the running
    // script) and parses it with the resolved path as source. An empty file is an empty
    // document. Throws LUMLException on bad text, stdext::exception when the file can't be read.
    static LUMLDocumentPtr parse(const std::string& fileName, const LUMLVariableMap& variables = {});
    // Parses the rest of the stream. A stream in a failed state throws "cannot read from input
    // stream"; one already at its end gives an empty document.
    static LUMLDocumentPtr parse(std::istream& in, std::string_view source, const LUMLVariableMap& variables = {});
    // Parses text held in memory; the source names it in messages ("(string)" by convention).
    static LUMLDocumentPtr parseString(std::string_view text, std::string_view source = "(string)",
                                       const LUMLVariableMap& variables = {});

    const LUMLVariableMap& globals() const { return m_globals; }
    void setGlobal(std::string_view name, std::string_view value) { m_globals[std::string(name)] = std::string(value); }

    // Every top-level node at depth 0, one per line, and one final newline.
    std::string emit() const override;
    // Emits and writes the text to the file in the write directory; the source becomes the file
    // name whether or not the write succeeds. False when the write failed.
    bool save(const std::string& fileName);

protected:
    LUMLDocument() = default;

private:
    LUMLVariableMap m_globals;

    friend class LUMLParser;
};

#pragma once

// Reads LUML text into a document. One parser serves one parse call on the calling thread.
// The whole text is held in memory; "going back a line" is resetting an offset.

#include <string_view>
#include <vector>

#include "luml/lumldocument.h"

class LUMLParser
{
public:
    LUMLParser(LUMLDocument& document, std::string_view text) : m_document(document), m_text(text) {}

    // Builds the tree under the document, then applies the variables with `variables` as the
    // outer scope, recording the top-level definitions in the document's globals.
    void parse(const LUMLVariableMap& variables);

private:
    // The next line without its newline; a carriage return before it stays. After a final
    // newline one more, empty, line is read before the end is reached.
    std::string_view readLine();
    int indentDepth(std::string_view line, bool inBlock) const;
    void parseLine(std::string_view line);
    void parseNode(std::string_view line);
    std::string readBlock(std::string_view marker);
    [[noreturn]] void fail(std::string_view message) const;

    LUMLDocument& m_document;
    std::shared_ptr<const std::string> m_sourceName;
    std::string_view m_text;
    size_t m_pos{0};
    bool m_atEnd{false};
    int m_currentDepth{0};
    int m_currentLine{0};
    LUMLNode* m_currentParent{nullptr};
    LUMLNode* m_previousNode{nullptr};
    bool m_mayHaveVariables{false};
    // The parent of the nodes of each depth along the current line's ancestry: walking back
    // several levels at once is one lookup. Entries point into the tree, which owns them.
    std::vector<LUMLNode*> m_parents;
};

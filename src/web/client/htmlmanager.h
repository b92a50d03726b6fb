#pragma once

// HtmlManager (g_html): the documents that modules load from HTML files, by id (from 1, never
// reused; 0 means nothing loaded), the global style sheets, and the entry points of Lua.
// Thread: the logic-and-draw (Lua) thread, no lock. A build runs Lua hooks that may load or
// destroy documents; documents sit in a node-based map, so a document being built never
// moves, and a destroy asked for during its own build runs when that build ends.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "web/client/htmlbuilder.h"

class HtmlManager
{
public:
    HtmlManager();

    uint32_t load(const std::string& moduleName, const std::string& fileName, UIWidgetPtr parent);
    void destroy(uint32_t id);
    void addGlobalStyle(const std::string& path);
    UIWidgetPtr getRootWidget(uint32_t id);
    UIWidgetPtr createWidgetFromHTML(std::string html, const UIWidgetPtr& parent, uint32_t id);

    // The stored document, in place; null when the id names none.
    HtmlDocument* getDocument(uint32_t id);
    size_t getDocumentCount() const { return m_documents.size(); }
    // Termination: the documents go, their widgets stay for the UI's own teardown.
    void clearDocuments();

private:
    // Counts a build on the document; the destroy asked for meanwhile runs at its end.
    class BuildScope;

    // The first element in document order whose parent is an html element; null when none.
    static const HtmlNode* topElement(const HtmlDocument& document);

    std::unordered_map<uint32_t, HtmlDocument> m_documents;
    uint32_t m_lastId = 0;
};

extern HtmlManager g_html;

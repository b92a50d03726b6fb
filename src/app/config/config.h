#pragma once

// A configuration document bound to one file: a LUML document whose top-level children are
// the keys. Runs on the logic thread (scripts) or on the main thread during start-up and
// shut-down; no locking.

#include <memory>
#include <string>
#include <vector>

#include "lua/luaobject.h"
#include "luml/lumldocument.h"

class Config;
using ConfigPtr = std::shared_ptr<Config>;

class Config : public LuaObject
{
public:
    Config();
    ~Config() override;

    const std::string& getFileName() const { return m_fileName; }

    bool exists(const std::string& key) const;
    std::string getValue(const std::string& key) const;
    void setValue(const std::string& key, const std::string& value);
    std::vector<std::string> getList(const std::string& key) const;
    void setList(const std::string& key, const std::vector<std::string>& list);
    // The stored child itself (not a copy); null when missing.
    LUMLNodePtr getNode(const std::string& key) const;
    int getNodeSize(const std::string& key) const;
    void setNode(const std::string& key, const LUMLNodePtr& node);
    void mergeNode(const std::string& key, const LUMLNodePtr& node);
    LUMLNodePtr getOrCreateNode(const std::string& key, const LUMLNodePtr& node);
    void remove(const std::string& key);
    void clear();

    bool save();
    // Binds the Config to `file` (even when it is missing or does not parse) and reads it.
    bool load(const std::string& file);
    bool unload();
    bool isLoaded() const { return !m_fileName.empty() && m_doc != nullptr; }

private:
    // An unloaded Config reads as an empty document and ignores changes.
    LUMLNode* doc() const { return m_doc.get(); }
    void changed() { m_keepFile = false; }

    std::string m_fileName;
    LUMLDocumentPtr m_doc;
    // Set when the bound file exists but could not be parsed: saving the (old or empty)
    // document over it would destroy the user's file, so nothing is written until a script
    // changes the document.
    bool m_keepFile = false;
};

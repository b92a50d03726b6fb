/*
 * Reads and edits the top-level children of one LUML document and writes them back to the file
 * bound by load. Without a document, getters return empty results and edits do nothing. Edits that
 * alter the document lift the guard set by a failed parse, which lets save write again.
 */
#include "app/config/config.h"

#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"

Config::Config() : m_doc(LUMLDocument::create()) {}

Config::~Config() = default;

bool Config::exists(const std::string& key) const { return doc() && doc()->get(key) != nullptr; }

std::string Config::getValue(const std::string& key) const
{
    if (!doc())
        return {};
    const auto node = doc()->get(key);
    return node ? node->value<std::string>() : std::string();
}

void Config::setValue(const std::string& key, const std::string& value)
{
    if (!doc())
        return;
    // An empty value is not stored: the key is removed, so getValue returns an empty string for it
    // just as for a key that was never set.
    if (value.empty()) {
        remove(key);
        return;
    }
    changed();
    doc()->addChild(LUMLNode::create(key, std::string_view(value)));
}

std::vector<std::string> Config::getList(const std::string& key) const
{
    std::vector<std::string> list;
    if (!doc())
        return list;
    if (const auto node = doc()->get(key)) {
        for (const auto& child : node->children())
            list.push_back(child->value<std::string>());
    }
    return list;
}

void Config::setList(const std::string& key, const std::vector<std::string>& list)
{
    // Removing first means that an empty list deletes the key instead of leaving an empty node.
    remove(key);
    if (!doc() || list.empty())
        return;
    changed();
    const auto node = LUMLNode::create(key, true);
    for (const auto& item : list)
        node->addItem(item);
    doc()->addChild(node);
}

LUMLNodePtr Config::getNode(const std::string& key) const { return doc() ? doc()->get(key) : nullptr; }

int Config::getNodeSize(const std::string& key) const
{
    const auto node = getNode(key);
    return node ? node->size() : 0;
}

void Config::setNode(const std::string& key, const LUMLNodePtr& node)
{
    // The old node goes even when the new one is null, so setNode with null deletes the key,
    // whereas mergeNode with null changes nothing.
    remove(key);
    mergeNode(key, node);
}

void Config::mergeNode(const std::string& key, const LUMLNodePtr& node)
{
    if (!doc() || !node)
        return;
    changed();
    const auto copy = node->clone();
    copy->setTag(key);
    copy->setUnique(true);
    doc()->addChild(copy);
}

LUMLNodePtr Config::getOrCreateNode(const std::string& key, const LUMLNodePtr& node)
{
    if (const auto existing = getNode(key))
        return existing;
    if (!node || !doc())
        return nullptr;
    setNode(key, node);
    save();
    return node;
}

void Config::remove(const std::string& key)
{
    if (!doc())
        return;
    // Removing a missing key leaves the parse guard in place, since nothing was altered.
    if (const auto node = doc()->get(key)) {
        changed();
        doc()->removeChild(node);
    }
}

void Config::clear()
{
    if (!doc())
        return;
    changed();
    doc()->clear();
}

bool Config::save()
{
    if (m_fileName.empty() || !m_doc || m_keepFile)
        return false;
    return m_doc->save(m_fileName);
}

bool Config::load(const std::string& file)
{
    // Bound before the existence check, so a later save can create a missing file.
    m_fileName = file;
    if (!g_resources.fileExists(file))
        return false;
    try {
        // A parse that throws never reaches the assignment, so the previous document survives a
        // bad file.
        m_doc = LUMLDocument::parse(file);
        m_keepFile = false;
        return true;
    } catch (const std::exception& e) {
        g_logger.error("Unable to parse configuration file '{}': {}", file, e.what());
        if (!m_doc)
            m_doc = LUMLDocument::create();
        m_keepFile = true;
        return false;
    }
}

bool Config::unload()
{
    if (!isLoaded())
        return false;
    // Nothing is saved here: edits made since the last save are dropped.
    m_doc.reset();
    m_fileName.clear();
    m_keepFile = false;
    return true;
}

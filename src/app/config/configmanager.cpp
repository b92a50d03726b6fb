/*
 * Keeps one settings document apart from a list of other documents, which get searches by exact
 * file name without looking at the settings. init creates the settings unbound, so saving them
 * does nothing until loadSettings gives them a file.
 */
#include "app/config/configmanager.h"

#include <algorithm>

#include "core/logging/logger.h"

ConfigManager g_configs;

void ConfigManager::init()
{
    m_settings = std::make_shared<Config>();
    loadPublicConfig("config.ini");
}

void ConfigManager::terminate()
{
    // Saving must come before unload, which clears the file name and the document. The documents
    // in m_configs are unloaded without being saved.
    if (m_settings) {
        m_settings->save();
        m_settings->unload();
        m_settings = nullptr;
    }
    for (const auto& config : m_configs)
        config->unload();
    m_configs.clear();
}

ConfigPtr ConfigManager::loadSettings(const std::string& file)
{
    if (file.empty()) {
        g_logger.error("Must provide a configuration file to load.");
        return nullptr;
    }
    // An existing object is reused, so pointers from getSettings follow the new file. After a
    // failed load it stays bound to that file although null is returned.
    if (!m_settings)
        m_settings = std::make_shared<Config>();
    return m_settings->load(file) ? m_settings : nullptr;
}

void ConfigManager::saveSettings()
{
    if (m_settings)
        m_settings->save();
}

ConfigPtr ConfigManager::get(const std::string& file) const
{
    for (const auto& config : m_configs) {
        if (config->getFileName() == file)
            return config;
    }
    return nullptr;
}

ConfigPtr ConfigManager::load(const std::string& file)
{
    if (file.empty()) {
        g_logger.error("Must provide a configuration file to load.");
        return nullptr;
    }
    if (auto config = get(file))
        return config;
    auto config = std::make_shared<Config>();
    if (!config->load(file))
        return nullptr;
    m_configs.push_back(config);
    return config;
}

ConfigPtr ConfigManager::create(const std::string& file)
{
    if (auto config = load(file))
        return config;
    // For a missing file, this second object takes the name through load, and save then writes its
    // empty document.
    auto config = std::make_shared<Config>();
    config->load(file);
    // A file that exists but does not parse is kept as it is (save refuses until a change).
    config->save();
    m_configs.push_back(config);
    return config;
}

bool ConfigManager::unload(const std::string& file)
{
    const auto config = get(file);
    if (!config)
        return false;
    // Other holders of this Config see it emptied. The erase compares pointers, as the file name
    // is already gone.
    config->unload();
    m_configs.erase(std::remove(m_configs.begin(), m_configs.end(), config), m_configs.end());
    return true;
}

void ConfigManager::loadPublicConfig(const std::string& file) { ::loadPublicConfig(m_publicConfig, file); }

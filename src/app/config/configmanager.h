#pragma once

// g_configs: the settings document, the other configuration documents loaded by file name
// (each at most once) and the values of "config.ini". init and terminate run on the main
// thread while the logic thread is not running; everything else on the logic thread.

#include <string>
#include <vector>

#include "app/config/config.h"
#include "app/config/graphicssettings.h"

class ConfigManager
{
public:
    void init();
    void terminate();

    ConfigPtr getSettings() const { return m_settings; }
    ConfigPtr loadSettings(const std::string& file);
    void saveSettings();

    ConfigPtr get(const std::string& file) const;
    ConfigPtr load(const std::string& file);
    ConfigPtr create(const std::string& file);
    bool unload(const std::string& file);

    void loadPublicConfig(const std::string& file);
    const PublicConfig& getPublicConfig() const { return m_publicConfig; }

private:
    ConfigPtr m_settings;
    std::vector<ConfigPtr> m_configs;
    PublicConfig m_publicConfig;
};

extern ConfigManager g_configs;

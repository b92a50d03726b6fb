/*
 * Builds named shader programs and keeps them in a registry that is searched by name or by id.
 * Script calls post their work to the main dispatcher, so a caller can't count on the effect when
 * the call returns. Setup and texture events look the program up when they run and silently do
 * nothing if the name isn't registered by then, so creation has to run first. The map and the list
 * hold the same programs and change together under one lock, because a program's place in the list
 * is its id.
 */
#include "graphics/shadermanager.h"

#include <mutex>

#include <fmt/format.h>

#include "app/runtime/eventdispatcher.h"
#include "core/logging/logger.h"
#include "core/resources/resourcemanager.h"
#include "graphics/drawpoolmanager.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/shadersources.h"

ShaderManager g_shaders;

void ShaderManager::createShader(const std::string& name, bool useFramebuffer)
{
    g_mainDispatcher.addEvent([this, name, useFramebuffer] {
        auto program = std::make_shared<PainterShaderProgram>();
        program->setUseFrameBuffer(useFramebuffer);
        registerShader(name, program);
    });
}

void ShaderManager::createFragmentShader(const std::string& name, const std::string& file, bool useFramebuffer)
{
    // Resolved before posting, because a relative path depends on the calling script, which may no
    // longer be the running one when the event executes.
    std::string path = g_resources.resolvePath(file);
    g_mainDispatcher.addEvent(
        [this, name, path = std::move(path), useFramebuffer] { createFromFragment(name, path, true, useFramebuffer); });
}

void ShaderManager::createFragmentShaderFromCode(const std::string& name, const std::string& code, bool useFramebuffer)
{
    g_mainDispatcher.addEvent(
        [this, name, code, useFramebuffer] { createFromFragment(name, code, false, useFramebuffer); });
}

// Registration comes last: a fragment stage that fails to compile, or a failed link, returns
// early, so the name stays free or keeps the program it already had.
void ShaderManager::createFromFragment(const std::string& name, const std::string& pathOrCode, bool isFile,
                                       bool useFramebuffer)
{
    auto program = std::make_shared<PainterShaderProgram>();
    program->setUseFrameBuffer(useFramebuffer);
    const std::string path = isFile ? g_resources.guessFilePath(pathOrCode, "frag") : std::string();

    program->addShaderFromSourceCode(GlEnum::VertexShader, fmt::format("{}{}", ShaderSources::kTexturedVertexMain,
                                                                       ShaderSources::kPositionFunction));
    const bool compiled = isFile ? program->addShaderFromSourceFile(GlEnum::FragmentShader, path)
                                 : program->addShaderFromSourceCode(GlEnum::FragmentShader, pathOrCode);
    if (!compiled) {
        if (isFile)
            g_logger.error("Unable to load fragment shader '{}' from source file '{}'", name, path);
        else
            g_logger.error("Unable to load fragment shader '{}'", name);
        return;
    }
    if (!program->link()) {
        if (isFile)
            g_logger.error("Unable to link shader '{}' from file '{}'", name, path);
        else
            g_logger.error("Unable to link shader '{}'", name);
        return;
    }
    registerShader(name, program);
}

void ShaderManager::setupMapShader(const std::string& name)
{
    g_mainDispatcher.addEvent([this, name] {
        if (const auto program = getShader(name)) {
            program->bindUniformLocation(PainterShaderProgram::MapCenterCoord, "u_MapCenterCoord");
            program->bindUniformLocation(PainterShaderProgram::MapGlobalCoord, "u_MapGlobalCoord");
            program->bindUniformLocation(PainterShaderProgram::WalkOffset, "u_WalkOffset");
            program->bindUniformLocation(PainterShaderProgram::MapZoom, "u_MapZoom");
        }
    });
}

void ShaderManager::setupItemShader(const std::string& name)
{
    g_mainDispatcher.addEvent([this, name] {
        if (const auto program = getShader(name))
            program->bindUniformLocation(PainterShaderProgram::ItemIdUniform, "u_ItemId");
    });
}

void ShaderManager::setupOutfitShader(const std::string& name)
{
    g_mainDispatcher.addEvent([this, name] {
        if (const auto program = getShader(name))
            program->bindUniformLocation(PainterShaderProgram::OutfitIdUniform, "u_OutfitId");
    });
}

void ShaderManager::setupMountShader(const std::string& name)
{
    g_mainDispatcher.addEvent([this, name] {
        if (const auto program = getShader(name))
            program->bindUniformLocation(PainterShaderProgram::MountIdUniform, "u_MountId");
    });
}

void ShaderManager::setupTextShader(const std::string& name)
{
    g_mainDispatcher.addEvent([this, name] {
        if (const auto program = getShader(name)) {
            program->bindUniformLocation(PainterShaderProgram::TextOffset, "u_Offset");
            program->bindUniformLocation(PainterShaderProgram::TextCenter, "u_Center");
        }
    });
}

void ShaderManager::addMultiTexture(const std::string& name, const std::string& file)
{
    std::string path = g_resources.resolvePath(file);
    g_mainDispatcher.addEvent([this, name, path = std::move(path)] {
        if (const auto program = getShader(name))
            program->loadMultiTexture(path);
    });
}

void ShaderManager::setScreenShader(const std::string& name)
{
    // An empty name and an unknown one both end up as null, which removes the current screen
    // shader.
    g_mainDispatcher.addEvent([this, name] { g_drawPool.setScreenShader(name.empty() ? nullptr : getShader(name)); });
}

void ShaderManager::clear()
{
    g_mainDispatcher.addEvent([this] { clearNow(); });
}

// The shared pointer is copied under the lock, so the caller's program stays alive even if the
// registry is cleared right afterwards.
PainterShaderProgramPtr ShaderManager::getShader(const std::string& name) const
{
    std::shared_lock lock(m_mutex);
    const auto it = m_shaders.find(name);
    return it != m_shaders.end() ? it->second : nullptr;
}

PainterShaderProgramPtr ShaderManager::getShaderById(uint8_t id) const
{
    std::shared_lock lock(m_mutex);
    // With three programs registered, ids 1 to 3 map to indexes 0 to 2, while 0 and 4 give null.
    if (id == 0 || id > m_shaderList.size())
        return nullptr;
    return m_shaderList[id - 1];
}

bool ShaderManager::registerShader(const std::string& name, const PainterShaderProgramPtr& program)
{
    // One exclusive lock spans the checks and both insertions, so two threads can't both find a
    // name free or receive the same id.
    std::unique_lock lock(m_mutex);
    // A taken name keeps its first program and id; replacing it requires clearing the registry
    // first.
    if (m_shaders.contains(name))
        return false;
    // Ids are 8 bits with 0 for none: a 256th program would wrap onto id 0 and then onto
    // the ids of other programs, so it is refused.
    if (m_shaderList.size() >= kMaxShaders) {
        // Released early so that lookups on other threads don't wait for the logger.
        lock.unlock();
        g_logger.error("Unable to register shader '{}': the limit of {} shaders is reached", name, kMaxShaders);
        return false;
    }
    m_shaders.emplace(name, program);
    m_shaderList.push_back(program);
    // The size is read after the push, so the first program gets 1 and the last permitted one 255,
    // which still fits in 8 bits.
    program->setShaderId(uint8_t(m_shaderList.size()));
    return true;
}

void ShaderManager::clearNow()
{
    // Runs before the lock is taken, so the draw pool is never called with the registry locked.
    g_drawPool.setScreenShader(nullptr);
    std::unique_lock lock(m_mutex);
    // Must precede the clearing below, which empties the list being walked. Numbering then
    // restarts at 1, so an id saved before the clear may later find a different program.
    for (const auto& program : m_shaderList)
        program->setShaderId(0);
    m_shaders.clear();
    m_shaderList.clear();
}

size_t ShaderManager::size() const
{
    std::shared_lock lock(m_mutex);
    return m_shaderList.size();
}

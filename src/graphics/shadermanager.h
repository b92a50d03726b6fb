#pragma once

// ShaderManager (g_shaders): the named shader programs that Lua modules create, each a
// fragment shader combined with the built-in textured vertex source. Things refer to a
// program by its 8-bit shader id (1-based registration position, 0 = none).
//
// Threads: every operation that touches OpenGL is posted to the main-thread dispatcher with
// owned copies of its texts; lookups run on the caller's thread. The map and the list are
// guarded by a reader-writer lock (lookups shared, registration and clearing exclusive).

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "graphics/declarations.h"

class ShaderManager
{
public:
    // Ids are 8-bit and 0 means none: at most this many programs are registered at once.
    static constexpr size_t kMaxShaders = 255;

    // Script entry points (posted to the main thread).
    void createShader(const std::string& name, bool useFramebuffer = false);
    void createFragmentShader(const std::string& name, const std::string& file, bool useFramebuffer = false);
    void createFragmentShaderFromCode(const std::string& name, const std::string& code, bool useFramebuffer = false);
    void setupMapShader(const std::string& name);
    void setupItemShader(const std::string& name);
    void setupOutfitShader(const std::string& name);
    void setupMountShader(const std::string& name);
    void setupTextShader(const std::string& name);
    // The file is resolved on the calling thread (relative to the calling script); the named
    // program, when there is one, loads it on the main thread.
    void addMultiTexture(const std::string& name, const std::string& file);
    void setScreenShader(const std::string& name);
    void clear();

    // Native operations.
    PainterShaderProgramPtr getShader(const std::string& name) const;
    PainterShaderProgramPtr getShaderById(uint8_t id) const;
    // Inserts when the name is new and an id is free; answers whether it registered.
    bool registerShader(const std::string& name, const PainterShaderProgramPtr& program);
    // Main thread: removes the screen shader, empties the registry and sets the id of every
    // program that was registered back to 0, so a program still held elsewhere no longer
    // claims a position it lost.
    void clearNow();
    void terminate() { clearNow(); }
    size_t size() const;

private:
    // Main thread.
    void createFromFragment(const std::string& name, const std::string& pathOrCode, bool isFile, bool useFramebuffer);

    mutable std::shared_mutex m_mutex;
    absl::flat_hash_map<std::string, PainterShaderProgramPtr> m_shaders;
    std::vector<PainterShaderProgramPtr> m_shaderList;
};

extern ShaderManager g_shaders;

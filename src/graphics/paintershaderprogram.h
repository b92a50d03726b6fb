#pragma once

// PainterShaderProgram: a program that speaks the painter's uniform protocol. It looks the
// painter's uniforms up after each link, caches every uploaded value and uploads only
// changes, and can carry up to three extra textures on units 1 to 3. Main thread only,
// except the destructor (see ShaderProgram).

#include <string>
#include <vector>

#include "graphics/matrix.h"
#include "graphics/shaderprogram.h"
#include "util/color.h"
#include "util/geometry.h"

class PainterShaderProgram : public ShaderProgram
{
public:
    // Slots of the uniform table used by every program.
    enum Uniform : int
    {
        ProjectionMatrix = 0,
        TextureMatrix = 1,
        ColorUniform = 2,
        OpacityUniform = 3,
        TimeUniform = 4,
        Tex0 = 5,
        Tex1 = 6,
        Tex2 = 7,
        Tex3 = 8,
        ResolutionUniform = 9,
        TransformMatrix = 10,
        // Extra slots filled by the shader manager's setup operations.
        OutfitIdUniform = 11,
        MountIdUniform = 12,
        ItemIdUniform = 13,
        MapZoom = 14,
        WalkOffset = 15,
        MapCenterCoord = 16,
        MapGlobalCoord = 17,
        TextOffset = 18,
        TextCenter = 19,
    };
    static constexpr size_t kMaxMultiTextures = 3;

    PainterShaderProgram();
    ~PainterShaderProgram() override;

    bool link() override;
    virtual void setupUniforms();

    void setTransformMatrix(const Matrix3& matrix);
    void setProjectionMatrix(const Matrix3& matrix);
    void setTextureMatrix(const Matrix3* matrix);
    void setColor(const Color& color);
    void setOpacity(float opacity);
    void setResolution(const Size& size);
    void updateTime();

    // Adds the texture (smooth, repeating, created) on the next free unit; a fourth one is
    // refused with an error. Main thread.
    void addMultiTexture(const TexturePtr& texture);
    // Scripts' form: resolves the file on the calling thread (relative to the calling script)
    // and loads it on the main thread (posted, holding the program, unless already there).
    void addMultiTexture(const std::string& file);
    // Main thread: loads the resolved file through the texture manager and adds it; a full
    // program refuses before loading anything.
    void loadMultiTexture(const std::string& path);
    void bindMultiTextures();
    const std::vector<TexturePtr>& getMultiTextures() const { return m_multiTextures; }

    uint8_t getShaderId() const { return m_shaderId; }
    void setShaderId(uint8_t id) { m_shaderId = id; }
    bool isUseFrameBuffer() const { return m_useFrameBuffer; }
    void setUseFrameBuffer(bool use) { m_useFrameBuffer = use; }

private:
    uint8_t m_shaderId = 0;
    bool m_useFrameBuffer = false;
    float m_startTime = 0;
    float m_opacity = 1.0f;
    float m_time = 0;
    Color m_color;
    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    const Matrix3* m_textureMatrix = nullptr;
    uint32_t m_textureMatrixRevision = 0;
    Size m_resolution;
    std::vector<TexturePtr> m_multiTextures;
};

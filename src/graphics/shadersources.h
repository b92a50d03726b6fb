#pragma once

// GLSL pieces of the built-in programs. A program's source is the plain concatenation of
// its pieces. Precision words are defined away by the compile prefix on desktop OpenGL.

namespace ShaderSources {

inline constexpr const char* kVertexMain = R"(
    highp vec4 calculatePosition();
    void main() {
        gl_Position = calculatePosition();
    }
)";

inline constexpr const char* kTexturedVertexMain = R"(
    attribute highp vec2 a_TexCoord;
    uniform highp mat3 u_TextureMatrix;
    varying highp vec2 v_TexCoord;
    highp vec4 calculatePosition();
    void main() {
        gl_Position = calculatePosition();
        v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord,1.0)).xy;
    }
)";

inline constexpr const char* kPositionFunction = R"(
    attribute highp vec2 a_Vertex;
    uniform highp mat3 u_TransformMatrix;
    uniform highp mat3 u_ProjectionMatrix;
    highp vec4 calculatePosition() {
        return vec4(u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0), 1.0);
    }
)";

// The vertex mains of the painter's own textured and solid programs: the draw's colour, its
// alpha times the opacity, reaches the pixels as a varying. Mesa's software rasterizer has a
// fast path for a texel times an interpolated colour (and for an interpolated colour alone)
// that the same products of uniforms do not take: the backgrounds of a thousand widgets cost
// a tenth more that way.
inline constexpr const char* kTexturedColorVertexMain = R"(
    attribute highp vec2 a_TexCoord;
    uniform highp mat3 u_TextureMatrix;
    uniform lowp vec4 u_Color;
    uniform lowp float u_Opacity;
    varying highp vec2 v_TexCoord;
    varying lowp vec4 v_Color;
    highp vec4 calculatePosition();
    void main() {
        gl_Position = calculatePosition();
        v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord,1.0)).xy;
        v_Color = vec4(u_Color.rgb, u_Color.a * u_Opacity);
    }
)";

inline constexpr const char* kSolidVertexMain = R"(
    uniform lowp vec4 u_Color;
    uniform lowp float u_Opacity;
    varying lowp vec4 v_Color;
    highp vec4 calculatePosition();
    void main() {
        gl_Position = calculatePosition();
        v_Color = vec4(u_Color.rgb, u_Color.a * u_Opacity);
    }
)";

// The fragment shaders over them: the texel times the colour, the colour alone.
inline constexpr const char* kColorTexturedFragment = R"(
    varying mediump vec2 v_TexCoord;
    varying lowp vec4 v_Color;
    uniform sampler2D u_Tex0;
    void main() {
        gl_FragColor = texture2D(u_Tex0, v_TexCoord) * v_Color;
    }
)";

inline constexpr const char* kColorFragment = R"(
    varying lowp vec4 v_Color;
    void main() {
        gl_FragColor = v_Color;
    }
)";

inline constexpr const char* kFragmentMain = R"(
    uniform lowp float u_Opacity;
    lowp vec4 calculatePixel();
    void main() {
        gl_FragColor = calculatePixel();
        gl_FragColor.a *= u_Opacity;
    }
)";

inline constexpr const char* kSolidPixel = R"(
    uniform lowp vec4 u_Color;
    lowp vec4 calculatePixel() {
        return u_Color;
    }
)";

inline constexpr const char* kReplaceColorPixel = R"(
    uniform vec4 u_Color;
    varying vec2 v_TexCoord;
    uniform sampler2D u_Tex0;
    vec4 calculatePixel() {
        if (texture2D(u_Tex0, v_TexCoord).a > 0.01)
            return u_Color;
        return vec4(0,0,0,0);
    }
)";

// The fragment shader of the program the painter picks for a textured draw whose colour is
// white and whose opacity is 1: the texel as it is, without the multiplies that would leave
// it unchanged.
inline constexpr const char* kPlainTexturedFragment = R"(
    varying mediump vec2 v_TexCoord;
    uniform sampler2D u_Tex0;
    void main() {
        gl_FragColor = texture2D(u_Tex0, v_TexCoord);
    }
)";

// The textured vertex main of the program that draws a run of commands differing only in their
// colours in one call: each vertex carries its command's colour.
inline constexpr const char* kColoredVerticesMain = R"(
    attribute highp vec2 a_TexCoord;
    attribute lowp vec4 a_Color;
    uniform highp mat3 u_TextureMatrix;
    uniform lowp float u_Opacity;
    varying highp vec2 v_TexCoord;
    varying lowp vec4 v_Color;
    highp vec4 calculatePosition();
    void main() {
        gl_Position = calculatePosition();
        v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord,1.0)).xy;
        v_Color = vec4(a_Color.rgb, a_Color.a * u_Opacity);
    }
)";

inline constexpr const char* kLineVertex = R"(
    attribute vec2 a_Vertex;
    uniform mat3 u_TransformMatrix;
    uniform mat3 u_ProjectionMatrix;
    void main() {
        gl_Position = vec4((u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0)).xy, 1.0, 1.0);
    }
)";

inline constexpr const char* kLineFragment = R"(
    uniform vec4 u_Color;
    void main() {
        gl_FragColor = u_Color;
    }
)";

} // namespace ShaderSources

#pragma once
// The renderer's shader sources (internal), without a #version line: BuildProgram puts the
// platform's shader prelude first.

namespace engine {

inline constexpr const char* kMeshVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 iModel;
layout(location = 6) in vec4 iColor;
layout(location = 7) in float iEmissive;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out float vEmissive;
out vec4 vLightSpace;
void main() {
    vec4 world = iModel * vec4(aPosition, 1.0);
    vWorld = world.xyz;
    // For a rotation times a scale, the inverse transpose is the model matrix over the
    // squared scale: no matrix inverse per vertex.
    vec3 scale2 = vec3(dot(iModel[0].xyz, iModel[0].xyz), dot(iModel[1].xyz, iModel[1].xyz),
                       dot(iModel[2].xyz, iModel[2].xyz));
    vNormal = mat3(iModel) * (aNormal / max(scale2, vec3(1e-12)));
    vColor = iColor;
    vEmissive = iEmissive;
    vLightSpace = uLightViewProjection * world;
    gl_Position = uViewProjection * world;
}
)";

// Built once per shadow mode (SHADOW_MODE 0 none, 1 hard, 2 soft): a software rasteriser runs
// both sides of a branch on a uniform, so one program for all three would pay every lookup.
inline constexpr const char* kMeshFragment = R"(in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in float vEmissive;
in vec4 vLightSpace;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform vec3 uCameraPosition;
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
out vec4 fragColor;
float Lit() {
#if SHADOW_MODE == 0
    return 1.0;
#else
    vec3 p = vLightSpace.xyz / vLightSpace.w * 0.5 + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
    float bias = 0.0015;
#if SHADOW_MODE == 1
    return texture(uShadowMap, vec3(p.xy, p.z - bias));
#else
    // Nine filtered taps a texel apart weigh the four texels along each axis by (1 - f, 1, 1, f)
    // (f the fraction between texel centres); two filtered taps an axis, placed where each
    // pair's weights split, sum to the same: four reads instead of nine.
    vec2 texels = p.xy / uShadowTexel - 0.5;
    vec2 f = fract(texels);
    vec2 centre = floor(texels) + 0.5;
    vec2 weightA = 2.0 - f, weightB = 1.0 + f;
    vec2 a = (centre - 1.0 + 1.0 / weightA) * uShadowTexel;
    vec2 b = (centre + 1.0 + f / weightB) * uShadowTexel;
    float z = p.z - bias;
    float sum = weightA.x * weightA.y * texture(uShadowMap, vec3(a.x, a.y, z)) +
                weightB.x * weightA.y * texture(uShadowMap, vec3(b.x, a.y, z)) +
                weightA.x * weightB.y * texture(uShadowMap, vec3(a.x, b.y, z)) +
                weightB.x * weightB.y * texture(uShadowMap, vec3(b.x, b.y, z));
    return sum / 9.0;
#endif
#endif
}
void main() {
    vec3 color = vColor.rgb;
    if (vEmissive < 0.5) {
        vec3 n = normalize(vNormal);
        float diffuse = max(dot(n, -uLightDirection), 0.0);
        color = vColor.rgb * (uAmbient + uLightColor * diffuse * Lit());
        float distance = length(vWorld - uCameraPosition);
        float fog = clamp((distance - uFogStart) / max(uFogEnd - uFogStart, 0.001), 0.0, 1.0);
        color = mix(color, uFogColor, fog);
    }
    fragColor = vec4(color, vColor.a);
}
)";

inline constexpr const char* kDepthVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 2) in mat4 iModel;
uniform mat4 uLightViewProjection;
void main() { gl_Position = uLightViewProjection * iModel * vec4(aPosition, 1.0); }
)";

inline constexpr const char* kDepthFragment = R"(void main() {}
)";

// One triangle over the whole window, sampling the scene's texture.
inline constexpr const char* kPresentVertex = R"(out vec2 vUv;
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1));
    vUv = corner * 0.5;
    gl_Position = vec4(corner - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kPresentFragment = R"(in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() { fragColor = vec4(texture(uScene, vUv).rgb, 1.0); }
)";

// The scene scaled to the window with its edges smoothed: where the contrast around a pixel
// is high, it is blended along the edge's direction, found from the brightness of its four
// diagonal neighbours (a fast approximate anti-aliasing of the finished picture). Nine
// texture reads at most, five on flat areas: a software rasteriser pays a fraction of what
// multisampling costs it. Built with SCENE_AT_WINDOW_SIZE where the scene is not scaled.
// There it is drawn twice: first with SMOOTH_MARK, which writes the picture and marks its
// edges in the depth buffer, then as it is under an early depth test that passes the marked
// pixels only. A software rasteriser runs both sides of a branch (and reads on after a
// discard) for the whole block of pixels it shades, but it skips a block whose pixels all
// fail the early depth test, so flat areas no longer pay the blend's four filtered reads.
inline constexpr const char* kSmoothFragment = R"(in vec2 vUv;
uniform sampler2D uScene;
uniform vec2 uTexel;
out vec4 fragColor;
float Luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
void main() {
    // The picture's own texels around this pixel, unfiltered, find the edges.
    ivec2 size = textureSize(uScene, 0) - 1;
    ivec2 p = clamp(ivec2(vUv * vec2(textureSize(uScene, 0))), ivec2(0), size);
#ifdef SCENE_AT_WINDOW_SIZE
    // Each pixel is a texel's centre: its texel as it is, without a filtered read.
    vec3 middle = texelFetch(uScene, p, 0).rgb;
#else
    vec3 middle = texture(uScene, vUv).rgb;
#endif
    float lumaNW = Luma(texelFetch(uScene, clamp(p + ivec2(-1, -1), ivec2(0), size), 0).rgb);
    float lumaNE = Luma(texelFetch(uScene, clamp(p + ivec2(1, -1), ivec2(0), size), 0).rgb);
    float lumaSW = Luma(texelFetch(uScene, clamp(p + ivec2(-1, 1), ivec2(0), size), 0).rgb);
    float lumaSE = Luma(texelFetch(uScene, clamp(p + ivec2(1, 1), ivec2(0), size), 0).rgb);
    float lumaM = Luma(middle);
    float lumaMin = min(lumaM, min(min(lumaNW, lumaNE), min(lumaSW, lumaSE)));
    float lumaMax = max(lumaM, max(max(lumaNW, lumaNE), max(lumaSW, lumaSE)));
    bool flatArea = lumaMax - lumaMin < max(0.05, lumaMax * 0.125);
#ifdef SMOOTH_MARK
    // The marking pass: the picture as it is, and a depth that lets the blending pass (drawn at
    // depth 0.5 under GL_GREATER) through at the edges only.
    fragColor = vec4(middle, 1.0);
    gl_FragDepth = flatArea ? 1.0 : 0.0;
    return;
#endif
    if (flatArea) {
        fragColor = vec4(middle, 1.0);
        return;
    }
    vec2 dir = vec2(-((lumaNW + lumaNE) - (lumaSW + lumaSE)), (lumaNW + lumaSW) - (lumaNE + lumaSE));
    float reduce = max((lumaNW + lumaNE + lumaSW + lumaSE) * 0.03125, 1.0 / 128.0);
    float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);
    dir = clamp(dir * scale, vec2(-8.0), vec2(8.0)) * uTexel;
    vec3 near = 0.5 * (texture(uScene, vUv - dir * (1.0 / 6.0)).rgb +
                       texture(uScene, vUv + dir * (1.0 / 6.0)).rgb);
    vec3 wide = near * 0.5 + 0.25 * (texture(uScene, vUv - dir * 0.5).rgb +
                                     texture(uScene, vUv + dir * 0.5).rgb);
    float lumaWide = Luma(wide);
    fragColor = vec4((lumaWide < lumaMin || lumaWide > lumaMax) ? near : wide, 1.0);
}
)";

inline constexpr const char* kLineVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProjection;
out vec4 vColor;
void main() { vColor = aColor; gl_Position = uViewProjection * vec4(aPosition, 1.0); }
)";

inline constexpr const char* kLineFragment = R"(in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

}  // namespace engine

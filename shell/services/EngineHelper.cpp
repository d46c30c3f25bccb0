/*
 * Carries out small engine operations on objects handed over by a script: moving a transform,
 * showing one sprite-sheet frame, switching a material's blend state. No state is kept between
 * calls. The methods that change something pass their object through Required, which throws before
 * the first write, whereas the two tests answer absent objects with a bool. Blend modes are table
 * driven: SetMaterialMode picks one row of constants, applies it to the material and then settles
 * the render queue.
 */
#include "shell/services/EngineHelper.h"

#include <array>
#include <stdexcept>

#include "platform/render/renderers.h"

namespace vesko {

namespace {
// The single-precision float nearest to pi / 180.
constexpr float kDegreesToRadians = 0.017453292f;
constexpr const char* kMainTexST = "_MainTex_ST";
constexpr const char* kRenderTypeTag = "RenderType";
constexpr const char* kSrcBlend = "_SrcBlend";
constexpr const char* kDstBlend = "_DstBlend";
constexpr const char* kZWrite = "_ZWrite";
constexpr const char* kAlphaTest = "_ALPHATEST_ON";
constexpr const char* kAlphaBlend = "_ALPHABLEND_ON";
constexpr const char* kAlphaPremultiply = "_ALPHAPREMULTIPLY_ON";

// The values index kSetups directly, so the rows there must stay in this order.
enum class BlendMode : int32_t { Opaque = 0, Cutout = 1, Fade = 2, Transparent = 3 };

struct BlendSetup {
  bool touchesMaterial;
  const char* renderType;
  float srcBlend, dstBlend, zWrite;
  bool alphaTest, alphaBlend, alphaPremultiply;
  // Both limits are inclusive, and the ranges in kSetups adjoin without a gap: opaque ends at
  // 2449, cutout covers 2450 to 2500, both blended modes start at 2501.
  int queueDefault, queueMin, queueMax;
};
constexpr float kOne = 1, kZero = 0, kSrcAlpha = 5, kOneMinusSrcAlpha = 10;
constexpr std::array<BlendSetup, 4> kSetups = {{
    {true, "", kOne, kZero, 1, false, false, false, -1, -1, 2449},
    {true, "TransparentCutout", kOne, kZero, 1, true, false, false, 2450, 2450, 2500},
    {true, "Transparent", kSrcAlpha, kOneMinusSrcAlpha, 0, false, true, false, 3000, 2501, 3999},
    {true, "Transparent", kOne, kOneMinusSrcAlpha, 0, false, false, true, 3000, 2501, 3999},
}};
// Used for a mode outside 0 to 3. The null renderType is never read because touchesMaterial is
// false; just the queue fields take effect.
constexpr BlendSetup kOtherMode{false, nullptr, 0, 0, 0, false, false, false, -1, -1, 5000};

// Writes the off state too, so that a keyword enabled by an earlier mode does not linger after a
// switch.
void Keyword(engine::Material& m, const char* keyword, bool on) {
  if (on) {
    m.EnableKeyword(keyword);
  } else {
    m.DisableKeyword(keyword);
  }
}

template <class T>
T& Required(T* object, const char* what) {
  // A non-null pointer can still refer to a destroyed object, so both tests are needed, the null
  // test first.
  if (object == nullptr || !object->IsAlive()) {
    throw engine::script::NullReferenceError(std::string("EngineHelper.") + what + ": the object is absent");
  }
  return *object;
}
}  // namespace

std::string EngineHelper::GetSystemLanguageName() { return engine::Application::systemLanguage(); }

bool EngineHelper::IsNullObj(engine::EngineObject* obj) { return !engine::IsAlive(obj); }

void EngineHelper::SetPosition(engine::Transform* target, float x, float y, float z) {
  Required(target, "SetPosition").SetPosition({x, y, z});
}

void EngineHelper::SetRotation(engine::Transform* target, float x, float y, float z) {
  engine::Transform& t = Required(target, "SetRotation");
  // Quatf::Euler takes degrees and converts with this same factor.
  static_assert(engine::kDeg2Rad == kDegreesToRadians);
  t.SetRotation(engine::Quatf::Euler(x, y, z));
}

void EngineHelper::SetMaterialSheetIndex(engine::SceneObject* obj, int32_t idx, int32_t rows, int32_t cols) {
  // Negative sizes return before the object is examined, so they do not raise even when it is
  // absent. In the same way cols 0 raises only once a live renderer has been found.
  if (rows < 0 || cols < 0) return;
  engine::SceneObject& o = Required(obj, "SetMaterialSheetIndex");
  auto renderer = o.GetComponent<engine::Renderer>();
  if (!engine::IsAlive(renderer)) return;
  if (cols == 0) throw std::domain_error("EngineHelper.SetMaterialSheetIndex: cols 0 names no frame");
  // cols >= 1, so neither the quotient nor the remainder can overflow.
  const int32_t q = idx / cols;
  const int32_t m = idx - q * cols;
  const float sx = 1.0f / static_cast<float>(cols);
  const float sy = 1.0f / static_cast<float>(rows);
  const float ox = sx * static_cast<float>(q);
  const float oy = 1.0f - sy * (static_cast<float>(m) + 1.0f);
  engine::MaterialPropertyBlock block;
  block.SetVector(kMainTexST, {sx, sy, ox, oy});
  renderer->SetPropertyBlock(block);
}

void EngineHelper::SetMaterialMode(engine::Material* material, int32_t blendMode, bool overrideRenderQueue) {
  engine::Material& m = Required(material, "SetMaterialMode");
  const bool known =
      blendMode >= static_cast<int32_t>(BlendMode::Opaque) && blendMode <= static_cast<int32_t>(BlendMode::Transparent);
  // The range test guards the index: cast to size_t, a negative mode would become a huge one.
  const BlendSetup& setup = known ? kSetups[static_cast<size_t>(blendMode)] : kOtherMode;
  if (setup.touchesMaterial) {
    m.SetOverrideTag(kRenderTypeTag, setup.renderType);
    m.SetFloat(kSrcBlend, setup.srcBlend);
    m.SetFloat(kDstBlend, setup.dstBlend);
    m.SetFloat(kZWrite, setup.zWrite);
    Keyword(m, kAlphaTest, setup.alphaTest);
    Keyword(m, kAlphaBlend, setup.alphaBlend);
    Keyword(m, kAlphaPremultiply, setup.alphaPremultiply);
  }
  if (overrideRenderQueue) {
    m.SetRenderQueue(setup.queueDefault);
    return;
  }
  const int queue = m.renderQueue();
  // A queue chosen by hand survives if the mode allows it: for mode 2, 3100 is kept, while 2000
  // lies below 2501 and becomes 3000.
  if (queue >= setup.queueMin && queue <= setup.queueMax) return;
  engine::Log::Info("Render queue value outside of the allowed range (" + std::to_string(setup.queueMin) + " - " +
                    std::to_string(setup.queueMax) + ") for selected Blend mode, resetting render queue to default");
  m.SetRenderQueue(setup.queueDefault);
}

bool EngineHelper::IsAncestor(engine::SceneObject* testParent, engine::SceneObject* testChild) {
  if (!engine::IsAlive(testParent) || !engine::IsAlive(testChild)) return false;
  const engine::Transform* p = &testParent->transform();
  // Starting at the parent keeps an object from counting as its own ancestor. The climb ends at
  // the root, whose parent is null.
  for (const engine::Transform* t = testChild->transform().parent(); t != nullptr; t = t->parent()) {
    if (t == p) return true;
  }
  return false;
}

}  // namespace vesko

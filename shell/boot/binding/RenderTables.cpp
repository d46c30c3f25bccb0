// Member tables of the engine's rays, screen, cameras, renderers and 2D colliders.
#include "platform/script/binding_assets.h"
#include "platform/script/binding_render.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {
namespace {

using namespace engine;
using engine::script::Ctor;
using engine::script::Getter;
using engine::script::MemberTable;
using engine::script::Method;
using engine::script::Setter;
using engine::script::Static;

std::vector<Vec2f> PathOf(const PolygonCollider2D& c, int index) { return c.GetPath(index); }
std::vector<Vec2f> PointsOf(const PolygonCollider2D& c) { return c.points(); }

}  // namespace

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Ray_Wrap() {
  MemberTable t;
  t.AddConstructor(&Ctor<Ray, Vec3f, Vec3f>)
      .AddMethod("GetPoint", Method<&Ray::GetPoint>)
      .AddProperty("origin", Getter<&Ray::origin>, Setter<&Ray::origin>)
      .AddProperty("direction", Getter<&Ray::direction>, Setter<&Ray::direction>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Physics2D_Wrap() {
  MemberTable t;
  t.AddStaticMethod("OverlapPoint", Static<&Physics2D::OverlapPoint>)
      .AddStaticMethod("OverlapPointAll", Static<&Physics2D::OverlapPointAll>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Screen_Wrap() {
  MemberTable t;
  t.AddStaticMethod("SetResolution", Static<&Screen::SetResolution>)
      .AddStaticProperty("width", Getter<&Screen::width>)
      .AddStaticProperty("height", Getter<&Screen::height>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Camera_Wrap() {
  MemberTable t;
  t.AddMethod("ScreenPointToRay", Method<&Camera::ScreenPointToRay>)
      .AddMethod("ScreenToWorldPoint", Method<&Camera::ScreenToWorldPoint>)
      .AddMethod("WorldToScreenPoint", Method<&Camera::WorldToScreenPoint>)
      .AddProperty("orthographic", Getter<&Camera::orthographic>, Setter<&Camera::SetOrthographic>)
      .AddProperty("orthographicSize", Getter<&Camera::orthographicSize>, Setter<&Camera::SetOrthographicSize>)
      .AddProperty("fieldOfView", Getter<&Camera::fieldOfView>, Setter<&Camera::SetFieldOfView>)
      .AddProperty("nearClipPlane", Getter<&Camera::nearClipPlane>, Setter<&Camera::SetNearClipPlane>)
      .AddProperty("farClipPlane", Getter<&Camera::farClipPlane>, Setter<&Camera::SetFarClipPlane>)
      .AddProperty("depth", Getter<&Camera::depth>, Setter<&Camera::SetDepth>)
      .AddProperty("aspect", Getter<&Camera::aspect>)
      .AddProperty("pixelWidth", Getter<&Camera::pixelWidth>)
      .AddProperty("pixelHeight", Getter<&Camera::pixelHeight>)
      .AddProperty("backgroundColor", Getter<&Camera::backgroundColor>, Setter<&Camera::SetBackgroundColor>)
      .AddProperty("targetTexture", Getter<&Camera::targetTexture>, Setter<&Camera::SetTargetTexture>)
      .AddMethod("Render", Method<&Camera::Render>)
      .AddStaticProperty("main", Getter<&Camera::main>)
      .AddStaticProperty("allCameras", Getter<&Camera::allCameras>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_MeshFilter_Wrap() {
  MemberTable t;
  t.AddProperty("mesh", Getter<&MeshFilter::mesh>, Setter<&MeshFilter::SetMesh>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Renderer_Wrap() {
  MemberTable t;
  t.AddProperty("material", Getter<&Renderer::material>, Setter<&Renderer::SetMaterial>)
      .AddProperty("sortingOrder", Getter<&Renderer::sortingOrder>, Setter<&Renderer::SetSortingOrder>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_SpriteRenderer_Wrap() {
  MemberTable t;
  t.AddProperty("sprite", Getter<&SpriteRenderer::sprite>, Setter<&SpriteRenderer::SetSprite>)
      .AddProperty("color", Getter<&SpriteRenderer::color>, Setter<&SpriteRenderer::SetColor>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_MeshRenderer_Wrap() { return MemberTable{}; }

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Collider2D_Wrap() {
  MemberTable t;
  t.AddMethod("OverlapPoint", Method<&Collider2D::OverlapPoint>)
      .AddProperty("offset", Getter<&Collider2D::offset>, Setter<&Collider2D::SetOffset>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_BoxCollider2D_Wrap() {
  MemberTable t;
  t.AddProperty("size", Getter<&BoxCollider2D::size>, Setter<&BoxCollider2D::SetSize>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_CircleCollider2D_Wrap() {
  MemberTable t;
  t.AddProperty("radius", Getter<&CircleCollider2D::radius>, Setter<&CircleCollider2D::SetRadius>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_PolygonCollider2D_Wrap() {
  MemberTable t;
  t.AddMethod("GetPath", Method<&PathOf>)
      .AddMethod("SetPath", Method<&PolygonCollider2D::SetPath>)
      .AddProperty("points", Getter<&PointsOf>, Setter<&PolygonCollider2D::SetPoints>)
      .AddProperty("pathCount", Getter<&PolygonCollider2D::pathCount>, Setter<&PolygonCollider2D::SetPathCount>);
  return t;
}

}  // namespace StaticWrappers

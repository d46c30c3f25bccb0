// Member tables of the engine's asset kinds. Each kind's class derives from
// its parent kind's, so a script reads a texture's size on a render texture
// too; a freed asset fails as destroyed, and reaches scripts as null wherever
// another object hands it over (a sprite's texture, say).
#include <stdexcept>
#include <string>

#include "platform/script/binding_assets.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {
namespace {

using namespace engine;
using engine::script::CtorWith;
using engine::script::Getter;
using engine::script::MemberTable;
using engine::script::Method;
using engine::script::ScriptByteBuffer;
using engine::script::Setter;

// ---------------------------------------------------------------- text and data

ScriptByteBuffer TextBytes(const TextAsset& a) { return ScriptByteBuffer{a.bytes()}; }

// The data as a fresh script object (each read gives a new one, as a parse
// of the asset's JSON would).
v8::Local<v8::Value> DataOf(const DataAsset& a) {
  v8::Isolate* iso = v8::Isolate::GetCurrent();
  const std::string text = a.data().dump();
  v8::Local<v8::Value> value;
  if (!v8::JSON::Parse(iso->GetCurrentContext(), engine::script::detail::MakeString(iso, text)).ToLocal(&value))
    throw std::runtime_error("the data of " + a.Name() + " could not be handed to the script");
  return value;
}

// ---------------------------------------------------------------- textures and sprites

// Scripts create render targets by size; they hold no pixels here.
std::shared_ptr<RenderTexture> NewRenderTexture(int width, int height, v8::Local<v8::Value> depth) {
  int d = 24;
  if (!depth->IsUndefined())
    d = engine::script::ScriptValueApi::ConvertArgument<int>(v8::Isolate::GetCurrent(), depth, 0);
  if (width <= 0 || height <= 0)
    throw std::invalid_argument("a render texture needs a positive size, not " + std::to_string(width) + "x" +
                                std::to_string(height));
  if (d < 0) throw std::invalid_argument("a render texture's depth cannot be negative (" + std::to_string(d) + ")");
  return std::make_shared<RenderTexture>(width, height, d);
}

// In pixels from the rectangle's bottom-left, as scripts place sprites.
Vec2f SpritePivot(const Sprite& s) {
  const RectF r = s.rect();
  const Vec2f p = s.pivot();
  return Vec2f{p.x * r.width, p.y * r.height};
}

// ---------------------------------------------------------------- meshes

std::vector<Vec3f> MeshVertices(const Mesh& m) { return m.vertices; }
std::vector<Vec3f> MeshNormals(const Mesh& m) { return m.normals; }
std::vector<Vec2f> MeshUv(const Mesh& m) { return m.uv; }
std::vector<int> MeshTriangles(const Mesh& m) { return m.triangles; }

// ---------------------------------------------------------------- templates

// A new object tree from the template, at the root of the active scene or
// under `parent` when one is given.
std::shared_ptr<SceneObject> InstantiateTemplate(const ObjectTemplate& t, Transform* parent) {
  if (parent && !parent->IsAlive()) throw std::invalid_argument("the parent transform has been destroyed");
  return t.Instantiate(parent);
}

}  // namespace

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Asset_Wrap() {
  MemberTable t;
  t.AddProperty("address", Getter<&Asset::address>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Mesh_Wrap() {
  MemberTable t;
  t.AddProperty("vertexCount", Getter<&Mesh::vertexCount>)
      .AddProperty("vertices", Getter<&MeshVertices>)
      .AddProperty("normals", Getter<&MeshNormals>)
      .AddProperty("uv", Getter<&MeshUv>)
      .AddProperty("triangles", Getter<&MeshTriangles>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Material_Wrap() {
  MemberTable t;
  t.AddMethod("HasProperty", Method<&Material::HasProperty>)
      .AddMethod("GetFloat", Method<&Material::GetFloat>)
      .AddMethod("SetFloat", Method<&Material::SetFloat>)
      .AddMethod("GetColor", Method<&Material::GetColor>)
      .AddMethod("SetColor", Method<&Material::SetColor>)
      .AddMethod("GetVector", Method<&Material::GetVector>)
      .AddMethod("SetVector", Method<&Material::SetVector>)
      .AddMethod("GetTextureAddress", Method<&Material::GetTextureAddress>)
      .AddProperty("shaderName", Getter<&Material::shaderName>, Setter<&Material::SetShaderName>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_MaterialVariant_Wrap() {
  MemberTable t;
  t.AddProperty("parentAddress", Getter<&MaterialVariant::parentAddress>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Shader_Wrap() {
  MemberTable t;
  t.AddProperty("shaderName", Getter<&Shader::shaderName>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Sprite_Wrap() {
  MemberTable t;
  t.AddProperty("texture", Getter<&Sprite::texture>)
      .AddProperty("rect", Getter<&Sprite::rect>)
      .AddProperty("pivot", Getter<&SpritePivot>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Texture_Wrap() {
  MemberTable t;
  t.AddProperty("width", Getter<&Texture::width>).AddProperty("height", Getter<&Texture::height>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Texture2D_Wrap() {
  MemberTable t;
  t.AddProperty("format", Getter<&Texture::format>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_RenderTexture_Wrap() {
  MemberTable t;
  t.AddConstructor(&CtorWith<&NewRenderTexture>).AddProperty("depth", Getter<&RenderTexture::depth>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Cubemap_Wrap() { return MemberTable{}; }

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Texture3D_Wrap() {
  MemberTable t;
  t.AddProperty("depth", Getter<&Texture3D::depth>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_Texture2DArray_Wrap() {
  MemberTable t;
  t.AddProperty("depth", Getter<&Texture2DArray::depth>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_AudioClip_Wrap() {
  MemberTable t;
  t.AddProperty("length", Getter<&AudioClip::length>)
      .AddProperty("channels", Getter<&AudioClip::channels>)
      .AddProperty("frequency", Getter<&AudioClip::frequency>)
      .AddProperty("samples", Getter<&AudioClip::samples>);
  return t;
}

// Nothing here decodes video; the clip is known by its name and address.
MemberTable ScriptBindingRegistry::GetMemberTable_Engine_VideoClip_Wrap() { return MemberTable{}; }

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_DataAsset_Wrap() {
  MemberTable t;
  t.AddProperty("typeName", Getter<&DataAsset::typeName>).AddProperty("data", Getter<&DataOf>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_TextAsset_Wrap() {
  MemberTable t;
  t.AddProperty("text", Getter<&TextAsset::text>).AddProperty("bytes", Getter<&TextBytes>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_ObjectTemplate_Wrap() {
  MemberTable t;
  t.AddMethod("Instantiate", Method<&InstantiateTemplate>);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_SceneAsset_Wrap() {
  MemberTable t;
  t.AddProperty("sceneName", Getter<&SceneAsset::sceneName>);
  return t;
}

}  // namespace StaticWrappers

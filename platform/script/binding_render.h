// The engine's cameras, screen, rays and 2D colliders as script types.
// Include this wherever they cross to a script; link engine_render and
// engine_physics.
#pragma once

#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/render/renderers.h"
#include "platform/script/binding.h"

namespace engine::script::bound {
struct Screen {};
struct Physics2D {};
}  // namespace engine::script::bound

ENGINE_SCRIPT_VALUE(engine::Ray, "Engine.Ray")
ENGINE_SCRIPT_STATIC(engine::script::bound::Screen, "Engine.Screen")
ENGINE_SCRIPT_STATIC(engine::script::bound::Physics2D, "Engine.Physics2D")
ENGINE_SCRIPT_CLASS(engine::Camera, "Engine.Camera", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::MeshFilter, "Engine.MeshFilter", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::Renderer, "Engine.Renderer", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::SpriteRenderer, "Engine.SpriteRenderer", engine::Renderer)
ENGINE_SCRIPT_CLASS(engine::MeshRenderer, "Engine.MeshRenderer", engine::Renderer)
ENGINE_SCRIPT_CLASS(engine::Collider2D, "Engine.Collider2D", engine::SceneComponent)
ENGINE_SCRIPT_CLASS(engine::BoxCollider2D, "Engine.BoxCollider2D", engine::Collider2D)
ENGINE_SCRIPT_CLASS(engine::CircleCollider2D, "Engine.CircleCollider2D", engine::Collider2D)
ENGINE_SCRIPT_CLASS(engine::PolygonCollider2D, "Engine.PolygonCollider2D", engine::Collider2D)

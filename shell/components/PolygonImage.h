// A UI image whose clickable area is the polygon of the 2D polygon collider
// on its object (which adding the image adds when missing), and a list of
// named object references with a lookup by name.
//
// Everything here runs on the engine's main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/script/binding_ui.h"

namespace vesko {

class PolygonImage : public engine::Image {
 public:
  PolygonImage() = default;

  // The collider on the image's object, looked up again only while no live
  // one is held; null when there is none.
  std::shared_ptr<engine::PolygonCollider2D> polygon();

  // Whether the point where the view ray through `screenPoint` meets the
  // image's plane ((0, 0) when it does not) lies in the collider's shape,
  // in world units. No collider: std::runtime_error.
  bool IsRaycastLocationValid(engine::Vec2f screenPoint, engine::Camera* eventCamera) override;

 protected:
  std::vector<engine::ComponentRequirement> RequiredComponents() const override;

 private:
  ENGINE_COMPONENT(PolygonImage);
  std::shared_ptr<engine::PolygonCollider2D> polygon_;
};

using ObjectList = std::vector<std::shared_ptr<engine::EngineObject>>;
using ObjectMap = std::unordered_map<std::string, std::shared_ptr<engine::EngineObject>>;

class ObjRefs : public engine::SceneComponent {
 public:
  ObjRefs() = default;

  // A payload for the script.
  std::string data;
  // The referenced objects (null: absent).
  std::shared_ptr<ObjectList> objList;
  // The lookup by name; built from objList by the first GetObj while absent.
  std::shared_ptr<ObjectMap> cache;

  // The object of objList named `key` (exact text), or null. A list that
  // cannot be mapped (absent, an absent or destroyed entry, two entries of
  // one name) logs an error each time and finds nothing. An absent key:
  // std::invalid_argument.
  std::shared_ptr<engine::EngineObject> GetObj(const std::optional<std::string>& key);

 private:
  ENGINE_COMPONENT(ObjRefs);
  bool BuildCache();
};

}  // namespace vesko

ENGINE_SCRIPT_CLASS(vesko::PolygonImage, "Vesko.PolygonImage", engine::Image)
ENGINE_SCRIPT_CLASS(vesko::ObjRefs, "Vesko.ObjRefs", engine::SceneComponent)

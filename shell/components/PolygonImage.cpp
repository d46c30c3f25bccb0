/*
 * Limits the clicks on an image to a polygon collider's shape and finds referenced objects by
 * name. The hit test turns the screen point into a world point and asks the collider held by
 * polygon(). GetObj builds its map on first need through BuildCache and answers from it
 * afterwards.
 */
#include "shell/components/PolygonImage.h"

#include <stdexcept>

namespace vesko {

std::shared_ptr<engine::PolygonCollider2D> PolygonImage::polygon() {
  if (!engine::IsAlive(polygon_)) polygon_ = GetComponent<engine::PolygonCollider2D>();
  return polygon_;
}

bool PolygonImage::IsRaycastLocationValid(engine::Vec2f screenPoint, engine::Camera* eventCamera) {
  // Where the conversion fails, the point stays the origin.
  engine::Vec3f world{0, 0, 0};
  if (const engine::RectTransform* rt = rectTransform()) {
    engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(*rt, screenPoint, eventCamera, world);
  }
  const auto shape = polygon();
  if (!shape) {
    const engine::SceneObject* o = sceneObject();
    throw std::runtime_error("PolygonImage: no PolygonCollider2D on '" + (o ? o->Name() : std::string()) + "'");
  }
  return shape->OverlapPoint({world.x, world.y});
}

std::vector<engine::ComponentRequirement> PolygonImage::RequiredComponents() const {
  return {engine::ComponentRequirement::Of<engine::PolygonCollider2D>()};
}

// Fills a local map and publishes it only when complete, so a failed build leaves `cache` null and
// the next GetObj tries again.
bool ObjRefs::BuildCache() {
  if (!objList) return false;
  auto map = std::make_shared<ObjectMap>();
  for (const auto& entry : *objList) {
    if (!engine::IsAlive(entry)) return false;
    // emplace refuses a name already present: a second entry called "a" ends the build.
    if (!map->emplace(entry->Name(), entry).second) return false;
  }
  cache = std::move(map);
  return true;
}

std::shared_ptr<engine::EngineObject> ObjRefs::GetObj(const std::optional<std::string>& key) {
  // Once built, the map is not compared with objList again; later changes to the list show only
  // after `cache` is cleared.
  if (!cache && !BuildCache()) {
    const engine::SceneObject* o = sceneObject();
    engine::Log::Error("ObjRefs:" + (o ? o->Name() : Name()) + " 内的资源名称重复");
    return nullptr;
  }
  if (!key) throw std::invalid_argument("GetObj: the key is absent");
  const auto it = cache->find(*key);
  return it == cache->end() ? nullptr : it->second;
}

ENGINE_REGISTER_COMPONENT(PolygonImage, "Vesko.PolygonImage", field("color", &PolygonImage::color_),
                          field("raycastTarget", &PolygonImage::raycastTarget_));
ENGINE_REGISTER_COMPONENT(ObjRefs, "Vesko.ObjRefs", field("data", &ObjRefs::data), field("objList", &ObjRefs::objList));

}  // namespace vesko

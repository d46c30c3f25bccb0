// The component class registry.
#include <deque>
#include <map>
#include <unordered_map>

#include "platform/core/internal.h"

namespace engine {

struct ComponentRegistry::Impl {
  mutable std::mutex mutex;
  std::deque<ClassInfo> classes;  // stable addresses
  std::map<std::string, const ClassInfo*, std::less<>> byName;
  std::unordered_map<std::type_index, const ClassInfo*> byType;
  std::unordered_map<std::type_index, std::vector<std::pair<std::string, int64_t>>> enums;
};

ComponentRegistry& ComponentRegistry::Instance() {
  // Never destroyed: registrations happen during static initialisation of
  // other translation units and lookups may come during exit.
  static ComponentRegistry* r = [] {
    auto* reg = new ComponentRegistry();
    reg->impl_ = std::make_shared<Impl>();
    return reg;
  }();
  return *r;
}

ComponentRegistry::Impl& ComponentRegistry::impl() const { return *impl_; }

const FieldInfo* ComponentRegistry::ClassInfo::FindField(std::string_view fieldName) const {
  for (const auto& f : fields) {
    if (f.name == fieldName) return &f;
  }
  return nullptr;
}

bool ComponentRegistry::Add(ClassInfo info) {
  auto& im = impl();
  std::lock_guard lock(im.mutex);
  if (info.name.empty()) {
    Log::Error("A component class cannot be registered without a name");
    return false;
  }
  if (im.byName.count(info.name) != 0) {
    Log::Error("Component class name '" + info.name + "' is registered already");
    return false;
  }
  if (im.byType.count(info.type) != 0) {
    Log::Error("Component class " + detail::Demangle(info.type.name()) + " is registered already under another name");
    return false;
  }
  for (size_t i = 0; i < info.fields.size(); ++i) {
    for (size_t j = i + 1; j < info.fields.size(); ++j) {
      if (info.fields[i].name == info.fields[j].name) {
        Log::Error("Component class '" + info.name + "' names the field '" + info.fields[i].name + "' twice");
        return false;
      }
    }
  }
  im.classes.push_back(std::move(info));
  const ClassInfo* p = &im.classes.back();
  im.byName.emplace(p->name, p);
  im.byType.emplace(p->type, p);
  return true;
}

const ComponentRegistry::ClassInfo* ComponentRegistry::Find(std::string_view name) const {
  auto& im = impl();
  std::lock_guard lock(im.mutex);
  auto it = im.byName.find(name);
  return it == im.byName.end() ? nullptr : it->second;
}

const ComponentRegistry::ClassInfo* ComponentRegistry::Find(std::type_index type) const {
  auto& im = impl();
  std::lock_guard lock(im.mutex);
  auto it = im.byType.find(type);
  return it == im.byType.end() ? nullptr : it->second;
}

const ComponentRegistry::ClassInfo* ComponentRegistry::FindFor(const SceneComponent& c) const {
  return Find(std::type_index(typeid(c)));
}

std::vector<std::string> ComponentRegistry::Names() const {
  auto& im = impl();
  std::lock_guard lock(im.mutex);
  std::vector<std::string> out;
  for (const auto& [name, info] : im.byName) out.push_back(name);
  return out;
}

std::shared_ptr<SceneComponent> ComponentRegistry::Create(std::string_view name) const {
  const ClassInfo* info = Find(name);
  if (info == nullptr || !info->create) return nullptr;
  return info->create();
}

void ComponentRegistry::RegisterEnumNames(std::type_index type, std::vector<std::pair<std::string, int64_t>> names) {
  auto& im = impl();
  std::lock_guard lock(im.mutex);
  im.enums[type] = std::move(names);
}

const std::vector<std::pair<std::string, int64_t>>* ComponentRegistry::EnumNames(std::type_index type) const {
  auto& im = impl();
  std::lock_guard lock(im.mutex);
  auto it = im.enums.find(type);
  return it == im.enums.end() ? nullptr : &it->second;
}

}  // namespace engine

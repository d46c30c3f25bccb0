// Text containers scripts can make themselves: a map of text to text that
// keeps the order in which keys were first set (request headers go out in
// that order) and a list of texts. Both cross to scripts live, as one shared
// object, so a script that changes a container it read from a setting
// changes the setting.
//
//   const h = new Engine.TextMap();  h.set_Item("X-Id", "7");  h.Get("X-Id")  // "7"
//   const l = new Engine.TextList(); l.Add("a.example");        l.Contains("a.example")
//
// Main thread only, like every script-facing object.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/script/binding.h"

namespace engine::script {

// Pairs sit in a vector and lookups scan it from the front, so their cost grows with the size.
// Keys stay unique because Set is the one way to add a pair and items() is read-only.
class TextMap {
 public:
  using Item = std::pair<std::string, std::string>;

  // Replaces the value of a key already set (keeping its place), else
  // appends the pair. Keys compare exactly (byte-wise).
  void Set(std::string key, std::string value);
  // The value, or null. Lifetime: until the map next changes.
  const std::string* Find(std::string_view key) const;
  // Returns false when the key is absent. The remaining pairs keep their order, and a key set
  // again after its removal goes to the end.
  bool Remove(std::string_view key);
  void Clear() { items_.clear(); }
  std::size_t size() const { return items_.size(); }
  // In insertion order. Lifetime: until the map next changes.
  const std::vector<Item>& items() const { return items_; }

 private:
  std::vector<Item> items_;
};

// A list in insertion order that, unlike TextMap, may hold equal entries.
class TextList {
 public:
  TextList() = default;
  explicit TextList(std::vector<std::string> items) : items_(std::move(items)) {}

  void Add(std::string text) { items_.push_back(std::move(text)); }
  bool Contains(std::string_view text) const;
  // Removes the first equal entry.
  bool Remove(std::string_view text);
  void Clear() { items_.clear(); }
  std::size_t size() const { return items_.size(); }
  // Lifetime: until the list next changes.
  const std::vector<std::string>& items() const { return items_; }
  // Writable access, which TextListOps uses to replace or erase an entry by index.
  std::vector<std::string>& items() { return items_; }

 private:
  std::vector<std::string> items_;
};

}  // namespace engine::script

// Ties the class to its script name, which is the one used in `new Engine.TextMap()`. BuiltinTable
// is just declared here, because TextMapOps, which builds the table, is defined further down.
template <>
struct engine::script::ScriptTypeTraits<engine::script::TextMap> {
  static constexpr ::engine::script::TypeKind kKind = ::engine::script::TypeKind::Class;
  using Base = void;
  static std::string FullName() { return "Engine.TextMap"; }
  static MemberTable BuiltinTable();
};

template <>
struct engine::script::ScriptTypeTraits<engine::script::TextList> {
  static constexpr ::engine::script::TypeKind kKind = ::engine::script::TypeKind::Class;
  using Base = void;
  static std::string FullName() { return "Engine.TextList"; }
  static MemberTable BuiltinTable();
};

namespace engine::script {

namespace detail {

// Static functions that take the map as their first parameter, so that Getter and Method can wrap
// them for scripts. Keys has the raw callback signature instead, since it builds a V8 array
// itself.
struct TextMapOps {
  // The size is capped before narrowing: 3,000,000,000 entries would report 2,147,483,647 and not
  // a negative number.
  static int32_t Count(const TextMap& m) { return static_cast<int32_t>(std::min<std::size_t>(m.size(), INT32_MAX)); }
  static void SetItem(TextMap& m, std::string key, std::string value) { m.Set(std::move(key), std::move(value)); }
  // Throws for a missing key, where Get returns an empty optional. Both return copies, so no
  // pointer into the map outlives the call.
  static std::string GetItem(const TextMap& m, std::string key) {
    const std::string* v = m.Find(key);
    if (!v) throw std::out_of_range("the key \"" + key + "\" is not in the map");
    return *v;
  }
  static std::optional<std::string> Get(const TextMap& m, std::string key) {
    const std::string* v = m.Find(key);
    // A key set to an empty text still counts as present and gives "", not an empty optional.
    return v ? std::optional<std::string>(*v) : std::nullopt;
  }
  static bool ContainsKey(const TextMap& m, std::string key) { return m.Find(key) != nullptr; }
  static bool Remove(TextMap& m, std::string key) { return m.Remove(key); }
  static void Clear(TextMap& m) { m.Clear(); }
  // A script array of the keys, in insertion order.
  static void Keys(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int, int) noexcept {
    // The callback is noexcept, so an exception leaving it would end the process. The whole body,
    // RequireSelf included, therefore runs inside Guard.
    Guard(iso, [&] {
      const TextMap& m = *RequireSelf<TextMap>(self);
      v8::Local<v8::Context> ctx = iso->GetCurrentContext();
      // The array is a copy taken now; later changes to the map do not show in it. If storing an
      // element fails, the loop returns without setting a result.
      v8::Local<v8::Array> out = v8::Array::New(iso, static_cast<int>(m.size()));
      uint32_t i = 0;
      for (const auto& item : m.items())
        if (out->Set(ctx, i++, MakeString(iso, item.first)).IsNothing()) return;
      info.GetReturnValue().Set(out);
    });
  }
  // The quoted names are what scripts see. Count and Keys are properties, read without a call; the
  // rest are methods.
  static MemberTable Table() {
    MemberTable t;
    t.AddConstructor(Ctor<TextMap>)
        .AddProperty("Count", Getter<&Count>)
        .AddProperty("Keys", &Keys)
        .AddMethod("set_Item", Method<&SetItem>)
        .AddMethod("get_Item", Method<&GetItem>)
        .AddMethod("Get", Method<&Get>)
        .AddMethod("ContainsKey", Method<&ContainsKey>)
        .AddMethod("Remove", Method<&Remove>)
        .AddMethod("Clear", Method<&Clear>);
    return t;
  }
};

struct TextListOps {
  static int32_t Count(const TextList& l) { return static_cast<int32_t>(std::min<std::size_t>(l.size(), INT32_MAX)); }
  // Checks an index for GetItem, SetItem and RemoveAt. Negative values are tested first, because
  // -1 cast to size_t would be a huge number. With 3 entries, 0 to 2 pass and 3 throws "index 3 is
  // out of range (count 3)".
  static std::size_t Index(const TextList& l, int32_t i) {
    if (i < 0 || static_cast<std::size_t>(i) >= l.size())
      throw std::out_of_range("index " + std::to_string(i) + " is out of range (count " + std::to_string(l.size()) +
                              ")");
    return static_cast<std::size_t>(i);
  }
  static std::string GetItem(const TextList& l, int32_t i) { return l.items()[Index(l, i)]; }
  // Replaces an existing entry and cannot append: an index equal to the count throws.
  static void SetItem(TextList& l, int32_t i, std::string text) { l.items()[Index(l, i)] = std::move(text); }
  static void Add(TextList& l, std::string text) { l.Add(std::move(text)); }
  static bool Contains(const TextList& l, std::string text) { return l.Contains(text); }
  static bool Remove(TextList& l, std::string text) { return l.Remove(text); }
  static void RemoveAt(TextList& l, int32_t i) {
    // Index throws before erase is called, so a bad index leaves the list unchanged.
    l.items().erase(l.items().begin() + static_cast<std::ptrdiff_t>(Index(l, i)));
  }
  static void Clear(TextList& l) { l.Clear(); }
  // Copies the entries into a new script array, so editing that array does not change the list.
  static void ToArray(v8::Isolate* iso, const CallInfo& info, ObjectHandle self, int, int) noexcept {
    Guard(iso, [&] {
      const TextList& l = *RequireSelf<TextList>(self);
      v8::Local<v8::Context> ctx = iso->GetCurrentContext();
      v8::Local<v8::Array> out = v8::Array::New(iso, static_cast<int>(l.size()));
      uint32_t i = 0;
      for (const auto& text : l.items())
        if (out->Set(ctx, i++, MakeString(iso, text)).IsNothing()) return;
      info.GetReturnValue().Set(out);
    });
  }
  static MemberTable Table() {
    MemberTable t;
    t.AddConstructor(Ctor<TextList>)
        .AddProperty("Count", Getter<&Count>)
        .AddMethod("get_Item", Method<&GetItem>)
        .AddMethod("set_Item", Method<&SetItem>)
        .AddMethod("Add", Method<&Add>)
        .AddMethod("Contains", Method<&Contains>)
        .AddMethod("Remove", Method<&Remove>)
        .AddMethod("RemoveAt", Method<&RemoveAt>)
        .AddMethod("Clear", Method<&Clear>)
        .AddMethod("ToArray", &ToArray);
    return t;
  }
};

}  // namespace detail

// With A=1 and B=2 stored, setting A to 3 gives A=3, B=2: the pair keeps its place. The key is
// moved from after the search has failed, when it is no longer needed for comparing.
inline void TextMap::Set(std::string key, std::string value) {
  for (auto& item : items_) {
    if (item.first == key) {
      item.second = std::move(value);
      return;
    }
  }
  items_.emplace_back(std::move(key), std::move(value));
}

// The pointer leads into items_, so adding or removing a pair can invalidate it. Case counts:
// "x-id" does not find "X-Id".
inline const std::string* TextMap::Find(std::string_view key) const {
  for (const auto& item : items_)
    if (item.first == key) return &item.second;
  return nullptr;
}

inline bool TextMap::Remove(std::string_view key) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->first == key) {
      // Erasing invalidates the iterator, so the loop ends here; unique keys mean there is no
      // second match to look for.
      items_.erase(it);
      return true;
    }
  }
  return false;
}

inline bool TextList::Contains(std::string_view text) const {
  for (const auto& item : items_)
    if (item == text) return true;
  return false;
}

// Removing "a" from a, b, a leaves b, a. Returns false when no entry is equal.
inline bool TextList::Remove(std::string_view text) {
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (*it == text) {
      items_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace engine::script

// Placed after TextMapOps, whose Table it calls, and inline so that several source files can
// include this header.
inline engine::script::MemberTable engine::script::ScriptTypeTraits<engine::script::TextMap>::BuiltinTable() {
  return engine::script::detail::TextMapOps::Table();
}
inline engine::script::MemberTable engine::script::ScriptTypeTraits<engine::script::TextList>::BuiltinTable() {
  return engine::script::detail::TextListOps::Table();
}

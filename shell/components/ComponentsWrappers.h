// The wrapper classes of the scene components: the functions their member
// tables name (see ComponentsTables.cpp).
#pragma once

#include "platform/script/binding.h"
#include "shell/components/GuideHighlight.h"
#include "shell/components/PointerEvents.h"
#include "shell/components/PolygonImage.h"

namespace StaticWrappers {

using engine::script::ConstructorWrapperCallback;
using engine::script::Ctor;
using engine::script::Getter;
using engine::script::Method;
using engine::script::Setter;
using engine::script::Static;
using engine::script::WrapperCallback;

// Turns members of the bound class into callbacks of one uniform type. Each constant instantiates
// a binding template with a member's address, so renaming or removing that member in the C++ class
// breaks the build here instead of failing at run time. The alias C keeps the entries alike from
// struct to struct; only the bound class changes.
struct Vesko_PointerEvent_Wrap {
  using C = vesko::PointerEvent;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  // Getter and Setter take the same member address, and the template alone decides the direction.
  // A new property needs both constants here and an entry in the member table, or script cannot
  // reach it.
  static constexpr WrapperCallback G_onClick = Getter<&C::onClick>;
  static constexpr WrapperCallback S_onClick = Setter<&C::onClick>;
  static constexpr WrapperCallback G_onPointerDown = Getter<&C::onPointerDown>;
  static constexpr WrapperCallback S_onPointerDown = Setter<&C::onPointerDown>;
  static constexpr WrapperCallback G_onPointerUp = Getter<&C::onPointerUp>;
  static constexpr WrapperCallback S_onPointerUp = Setter<&C::onPointerUp>;
  static constexpr WrapperCallback G_onDrag = Getter<&C::onDrag>;
  static constexpr WrapperCallback S_onDrag = Setter<&C::onDrag>;
};

struct Vesko_LongPressEvent_Wrap {
  using C = vesko::LongPressEvent;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  // A setting, not an event, yet it goes through the same templates as the handler below it.
  static constexpr WrapperCallback G_thresholdTime = Getter<&C::thresholdTime>;
  static constexpr WrapperCallback S_thresholdTime = Setter<&C::thresholdTime>;
  static constexpr WrapperCallback G_onPress = Getter<&C::onPress>;
  static constexpr WrapperCallback S_onPress = Setter<&C::onPress>;
};

// Each of the three drag stages has its own getter and setter pair, so a handler can be set for
// one stage without touching the others.
struct Vesko_DragEvent_Wrap {
  using C = vesko::DragEvent;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  static constexpr WrapperCallback G_onBeginDrag = Getter<&C::onBeginDrag>;
  static constexpr WrapperCallback S_onBeginDrag = Setter<&C::onBeginDrag>;
  static constexpr WrapperCallback G_onDrag = Getter<&C::onDrag>;
  static constexpr WrapperCallback S_onDrag = Setter<&C::onDrag>;
  static constexpr WrapperCallback G_onEndDrag = Getter<&C::onEndDrag>;
  static constexpr WrapperCallback S_onEndDrag = Setter<&C::onEndDrag>;
};

struct Vesko_MoveEvent_Wrap {
  using C = vesko::MoveEvent;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  static constexpr WrapperCallback G_onMove = Getter<&C::onMove>;
  static constexpr WrapperCallback S_onMove = Setter<&C::onMove>;
  static constexpr WrapperCallback G_onEnter = Getter<&C::onEnter>;
  static constexpr WrapperCallback S_onEnter = Setter<&C::onEnter>;
  static constexpr WrapperCallback G_onExit = Getter<&C::onExit>;
  static constexpr WrapperCallback S_onExit = Setter<&C::onExit>;
};

// The only event wrapper here that exposes a method next to its handler property.
struct Vesko_CustomEvent_Wrap {
  using C = vesko::CustomEvent;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  // Method takes the address of a member function, so the name must stay without overloads: the
  // address of an overloaded name would be ambiguous here.
  static constexpr WrapperCallback M_TriggerCustomEvent = Method<&C::TriggerCustomEvent>;
  static constexpr WrapperCallback G_onCustomEvent = Getter<&C::onCustomEvent>;
  static constexpr WrapperCallback S_onCustomEvent = Setter<&C::onCustomEvent>;
};

struct Vesko_ObjRefs_Wrap {
  using C = vesko::ObjRefs;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  static constexpr WrapperCallback M_GetObj = Method<&C::GetObj>;
  static constexpr WrapperCallback G_data = Getter<&C::data>;
  static constexpr WrapperCallback S_data = Setter<&C::data>;
  static constexpr WrapperCallback G_objList = Getter<&C::objList>;
  static constexpr WrapperCallback S_objList = Setter<&C::objList>;
  static constexpr WrapperCallback G_cache = Getter<&C::cache>;
  static constexpr WrapperCallback S_cache = Setter<&C::cache>;
};

// Mixes instance and static binding: the constructor makes a component, while the other callbacks
// work without one.
struct Vesko_GuideHighlight_Wrap {
  using C = vesko::GuideHighlight;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  // Highlight is a static member function, so its address is an ordinary function pointer. That is
  // why it goes through Static and not Method.
  static constexpr WrapperCallback F_Highlight = Static<&C::Highlight>;
  // The same Getter as for instance fields, but &C::addSortingOrder is a plain int32_t pointer
  // because the member is static.
  static constexpr WrapperCallback G_addSortingOrder = Getter<&C::addSortingOrder>;
  static constexpr WrapperCallback S_addSortingOrder = Setter<&C::addSortingOrder>;
};

struct Vesko_PolygonImage_Wrap {
  using C = vesko::PolygonImage;
  static constexpr ConstructorWrapperCallback Constructor = Ctor<C>;
  // Through the virtual operation: a derived image answers with its own.
  static constexpr WrapperCallback M_IsRaycastLocationValid = Method<&C::IsRaycastLocationValid>;
  // There is no matching S_ constant. Making polygon writable would take a Setter here and a third
  // argument in the table.
  static constexpr WrapperCallback G_polygon = Getter<&C::polygon>;
};

}  // namespace StaticWrappers

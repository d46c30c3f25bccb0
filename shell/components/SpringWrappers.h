// The wrapper class of the spring mover: the functions its member table
// names (see SpringTables.cpp). Numbers are narrowed to floats when set,
// vectors cross as copies.
#pragma once

#include "platform/script/binding.h"
#include "shell/components/Spring.h"

namespace StaticWrappers {

using engine::script::ConstructorWrapperCallback;
using engine::script::Ctor;
using engine::script::Getter;
using engine::script::Method;
using engine::script::Setter;
using engine::script::WrapperCallback;

struct Vesko_Spring_Wrap {
  // A bare component on no scene object: it never runs and has nothing to move.
  static constexpr ConstructorWrapperCallback Constructor = Ctor<vesko::Spring>;
  static constexpr WrapperCallback M_MoveTo = Method<&vesko::Spring::MoveTo>;
  static constexpr WrapperCallback G_mass = Getter<&vesko::Spring::mass>;
  static constexpr WrapperCallback S_mass = Setter<&vesko::Spring::mass>;
  static constexpr WrapperCallback G_stiffness = Getter<&vesko::Spring::stiffness>;
  static constexpr WrapperCallback S_stiffness = Setter<&vesko::Spring::stiffness>;
  static constexpr WrapperCallback G_damping = Getter<&vesko::Spring::damping>;
  static constexpr WrapperCallback S_damping = Setter<&vesko::Spring::damping>;
  static constexpr WrapperCallback G_speed = Getter<&vesko::Spring::speed>;
  static constexpr WrapperCallback S_speed = Setter<&vesko::Spring::speed>;
  static constexpr WrapperCallback G_epsilon = Getter<&vesko::Spring::epsilon>;
  static constexpr WrapperCallback S_epsilon = Setter<&vesko::Spring::epsilon>;
  static constexpr WrapperCallback G_to = Getter<&vesko::Spring::to>;
  static constexpr WrapperCallback S_to = Setter<&vesko::Spring::to>;
  static constexpr WrapperCallback G_velocity = Getter<&vesko::Spring::velocity>;
  static constexpr WrapperCallback S_velocity = Setter<&vesko::Spring::velocity>;
};

}  // namespace StaticWrappers

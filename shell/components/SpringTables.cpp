// The script surface of the spring mover. Setting a property only stores
// it: setting `to` does not start a motion, MoveTo does.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/components/SpringWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_Spring_Wrap() {
  using W = Vesko_Spring_Wrap;
  MemberTable t;
  t.AddConstructor(W::Constructor)
      .AddMethod("MoveTo", W::M_MoveTo)
      .AddProperty("mass", W::G_mass, W::S_mass)
      .AddProperty("stiffness", W::G_stiffness, W::S_stiffness)
      .AddProperty("damping", W::G_damping, W::S_damping)
      .AddProperty("speed", W::G_speed, W::S_speed)
      .AddProperty("epsilon", W::G_epsilon, W::S_epsilon)
      .AddProperty("to", W::G_to, W::S_to)
      .AddProperty("velocity", W::G_velocity, W::S_velocity);
  return t;
}

}  // namespace StaticWrappers

// Member tables of the text containers scripts construct themselves (header
// maps, name lists): the binding layer's own tables for them.
#include "platform/script/text_containers.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {

engine::script::MemberTable ScriptBindingRegistry::GetMemberTable_Engine_TextMap_Wrap() {
  return engine::script::detail::TextMapOps::Table();
}

engine::script::MemberTable ScriptBindingRegistry::GetMemberTable_Engine_TextList_Wrap() {
  return engine::script::detail::TextListOps::Table();
}

}  // namespace StaticWrappers

// Member tables of the byte array and the text encodings.
#include "platform/script/binding_data.h"
#include "shell/boot/binding/ScriptBindingRegistry.h"

namespace StaticWrappers {

using engine::TextEncoding;
using engine::script::Getter;
using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_ByteArray_Wrap() {
  // The list members, the constructor and ToArrayBuffer of the layer's own.
  return engine::script::TypeOf<std::vector<uint8_t>>()->builtinTable();
}

MemberTable ScriptBindingRegistry::GetMemberTable_Engine_TextEncoding_Wrap() {
  MemberTable t;
  t.AddProperty("name", Getter<&TextEncoding::name>)
      .AddProperty("preamble", Getter<&TextEncoding::preamble>)
      .AddStaticProperty("UTF8", Getter<&TextEncoding::UTF8>)
      .AddStaticProperty("UTF8NoMark", Getter<&TextEncoding::UTF8NoMark>)
      .AddStaticProperty("Unicode", Getter<&TextEncoding::Unicode>)
      .AddStaticProperty("BigEndianUnicode", Getter<&TextEncoding::BigEndianUnicode>)
      .AddStaticProperty("UTF32", Getter<&TextEncoding::UTF32>)
      .AddStaticProperty("ASCII", Getter<&TextEncoding::ASCII>);
  return t;
}

}  // namespace StaticWrappers

// The script surface of the buffer, compression, file and cryptography
// helpers. Static classes: no constructor entry, so the binding layer refuses
// `new` on them. Every entry is bound fast.
#include "shell/boot/binding/ScriptBindingRegistry.h"
#include "shell/services/DataHelpersWrappers.h"

namespace StaticWrappers {

using engine::script::MemberTable;

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_BufferHelper_Wrap() {
  using W = Vesko_BufferHelper_Wrap;
  // Results reach the script under their own kinds.
  engine::script::DeclareAssetTypes();
  MemberTable t;
  t.AddStaticMethod("FromString", W::F_FromString)
      .AddStaticMethod("ToString", W::F_ToString)
      .AddStaticMethod("ToFloat32Arr", W::F_ToFloat32Arr)
      .AddStaticMethod("ToInt32Arr", W::F_ToInt32Arr)
      .AddStaticMethod("ToVector2Arr", W::F_ToVector2Arr)
      .AddStaticMethod("ToVector3Arr", W::F_ToVector3Arr)
      .AddStaticMethod("ToBase64", W::F_ToBase64)
      .AddStaticMethod("FromBase64", W::F_FromBase64)
      .AddStaticMethod("FromZip", W::F_FromZip)
      .AddStaticMethod("ToZip", W::F_ToZip)
      .AddStaticMethod("Texture2Png", W::F_Texture2Png)
      .AddStaticMethod("Texture2Jpg", W::F_Texture2Jpg);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_CompressHelper_Wrap() {
  using W = Vesko_CompressHelper_Wrap;
  MemberTable t;
  t.AddStaticMethod("ZipString", W::F_ZipString)
      .AddStaticMethod("UnzipString", W::F_UnzipString)
      .AddStaticMethod("ZipBuffer", W::F_ZipBuffer)
      .AddStaticMethod("UnzipBuffer", W::F_UnzipBuffer)
      .AddStaticMethod("Zip", W::F_Zip)
      .AddStaticMethod("Unzip", W::F_Unzip);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_FileHelper_Wrap() {
  using W = Vesko_FileHelper_Wrap;
  MemberTable t;
  t.AddStaticMethod("ReadBytes", W::F_ReadBytes)
      .AddStaticMethod("SaveBytes", W::F_SaveBytes)
      .AddStaticMethod("ReadText", W::F_ReadText)
      .AddStaticMethod("SaveText", W::F_SaveText)
      .AddStaticMethod("FileExist", W::F_FileExist)
      .AddStaticMethod("DeleteFile", W::F_DeleteFile)
      .AddStaticProperty("utf8", W::G_utf8, W::S_utf8);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_RSAHelper_Wrap() {
  using W = Vesko_RSAHelper_Wrap;
  MemberTable t;
  t.AddStaticMethod("GenerateKey", W::F_GenerateKey)
      .AddStaticMethod("Encrypt", W::F_Encrypt)
      .AddStaticMethod("Decrypt", W::F_Decrypt)
      .AddStaticMethod("EncryptString", W::F_EncryptString)
      .AddStaticMethod("DecryptString", W::F_DecryptString);
  return t;
}

MemberTable ScriptBindingRegistry::GetMemberTable_Vesko_StringCipher_Wrap() {
  using W = Vesko_StringCipher_Wrap;
  MemberTable t;
  t.AddStaticMethod("CreateMD5", W::F_CreateMD5)
      .AddStaticMethod("Encrypt", W::F_Encrypt)
      .AddStaticMethod("Decrypt", W::F_Decrypt);
  return t;
}

}  // namespace StaticWrappers

// The wrapper classes of the buffer, compression, file and cryptography
// helpers: the functions their member tables name (see DataHelpersTables.cpp).
// Texts arrive as std::optional (none for null, undefined and objects), byte
// buffers as std::optional<ScriptByteBuffer> (none for anything that is not an
// ArrayBuffer or a view), byte arrays and textures as host objects (none for
// anything else); the helpers fail on none.
#pragma once

#include "platform/script/binding.h"
#include "shell/services/BufferHelper.h"
#include "shell/services/CompressHelper.h"
#include "shell/services/FileHelper.h"
#include "shell/services/RSAHelper.h"
#include "shell/services/StringCipher.h"

namespace StaticWrappers {

using engine::script::Getter;
using engine::script::Setter;
using engine::script::Static;
using engine::script::WrapperCallback;

struct Vesko_BufferHelper_Wrap {
  using H = vesko::BufferHelper;
  static constexpr WrapperCallback F_FromString = Static<&H::FromString>;
  static constexpr WrapperCallback F_ToString = Static<&H::ToString>;
  static constexpr WrapperCallback F_ToFloat32Arr = Static<&H::ToFloat32Arr>;
  static constexpr WrapperCallback F_ToInt32Arr = Static<&H::ToInt32Arr>;
  static constexpr WrapperCallback F_ToVector2Arr = Static<&H::ToVector2Arr>;
  static constexpr WrapperCallback F_ToVector3Arr = Static<&H::ToVector3Arr>;
  static constexpr WrapperCallback F_ToBase64 = Static<&H::ToBase64>;
  static constexpr WrapperCallback F_FromBase64 = Static<&H::FromBase64>;
  static constexpr WrapperCallback F_FromZip = Static<&H::FromZip>;
  static constexpr WrapperCallback F_ToZip = Static<&H::ToZip>;
  static constexpr WrapperCallback F_Texture2Png = Static<&H::Texture2Png>;
  static constexpr WrapperCallback F_Texture2Jpg = Static<&H::Texture2Jpg>;
};

struct Vesko_CompressHelper_Wrap {
  using H = vesko::CompressHelper;
  static constexpr WrapperCallback F_ZipString = Static<&H::ZipString>;
  static constexpr WrapperCallback F_UnzipString = Static<&H::UnzipString>;
  static constexpr WrapperCallback F_ZipBuffer = Static<&H::ZipBuffer>;
  static constexpr WrapperCallback F_UnzipBuffer = Static<&H::UnzipBuffer>;
  static constexpr WrapperCallback F_Zip = Static<&H::Zip>;
  static constexpr WrapperCallback F_Unzip = Static<&H::Unzip>;
};

struct Vesko_FileHelper_Wrap {
  using H = vesko::FileHelper;
  static constexpr WrapperCallback F_ReadBytes = Static<&H::ReadBytes>;
  static constexpr WrapperCallback F_SaveBytes = Static<&H::SaveBytes>;
  static constexpr WrapperCallback F_ReadText = Static<&H::ReadText>;
  static constexpr WrapperCallback F_SaveText = Static<&H::SaveText>;
  static constexpr WrapperCallback F_FileExist = Static<&H::FileExist>;
  static constexpr WrapperCallback F_DeleteFile = Static<&H::DeleteFile>;
  static constexpr WrapperCallback G_utf8 = Getter<&H::utf8>;
  // Anything that is not a text encoding stores none.
  static constexpr WrapperCallback S_utf8 = Setter<&H::utf8>;
};

struct Vesko_RSAHelper_Wrap {
  using H = vesko::RSAHelper;
  static constexpr WrapperCallback F_GenerateKey = Static<&H::GenerateKey>;
  static constexpr WrapperCallback F_Encrypt = Static<&H::Encrypt>;
  static constexpr WrapperCallback F_Decrypt = Static<&H::Decrypt>;
  static constexpr WrapperCallback F_EncryptString = Static<&H::EncryptString>;
  static constexpr WrapperCallback F_DecryptString = Static<&H::DecryptString>;
};

struct Vesko_StringCipher_Wrap {
  using H = vesko::StringCipher;
  static constexpr WrapperCallback F_CreateMD5 = Static<&H::CreateMD5>;
  static constexpr WrapperCallback F_Encrypt = Static<&H::Encrypt>;
  static constexpr WrapperCallback F_Decrypt = Static<&H::Decrypt>;
};

}  // namespace StaticWrappers

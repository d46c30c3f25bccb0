// Byte buffers between host and script: ArrayBuffers in and out, and the
// byte array's own constructor.
#include <cmath>

#include "platform/script/binding.h"

namespace engine::script::detail {

namespace {

// The longest byte array a length argument may ask for (its Count is an int).
constexpr double kMaxByteArrayLength = static_cast<double>(std::numeric_limits<int32_t>::max());

// The owner argument is the heap-allocated vector itself, not its data pointer, so deleting it
// releases the storage along with it.
void FreeBytes(void*, std::size_t, void* owner) { delete static_cast<std::vector<uint8_t>*>(owner); }

// Picks the bytes by the argument's kind: undefined gives an empty array, a buffer or view is
// copied, a script array is converted element by element, and a number is a length. Anything else,
// null included, throws.
std::vector<uint8_t> ByteArrayFrom(v8::Isolate* iso, v8::Local<v8::Value> v, int envIdx) {
  if (v->IsUndefined()) return {};
  if (std::optional<std::vector<uint8_t>> bytes = BytesOfBuffer(v)) return std::move(*bytes);
  if (v->IsArray()) {
    v8::Local<v8::Array> array = v.As<v8::Array>();
    v8::Local<v8::Context> ctx = iso->GetCurrentContext();
    std::vector<uint8_t> out(array->Length());
    for (uint32_t i = 0; i < out.size(); ++i) {
      v8::Local<v8::Value> item;
      if (!array->Get(ctx, i).ToLocal(&item)) throw std::runtime_error("could not read element " + std::to_string(i));
      // The conversion truncates and clamps instead of wrapping: 300 becomes 255, -5 becomes 0,
      // 3.9 becomes 3 and NaN becomes 0.
      out[i] = Conv<uint8_t>::From(iso, item, envIdx);
    }
    return out;
  }
  if (v->IsNumber()) {
    const double n = v.As<v8::Number>()->Value();
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too;
    // 2.5 fails the floor test.
    if (!(n >= 0 && n <= kMaxByteArrayLength && std::floor(n) == n))
      throw std::range_error("invalid length for Engine.ByteArray: " + std::to_string(n));
    return std::vector<uint8_t>(static_cast<std::size_t>(n));
  }
  throw std::invalid_argument("invalid arguments to Engine.ByteArray constructor");
}

}  // namespace

// An empty optional means the value is no buffer at all; a buffer of length zero gives an empty
// vector instead.
std::optional<std::vector<uint8_t>> BytesOfBuffer(v8::Local<v8::Value> v) {
  if (v.IsEmpty()) return std::nullopt;
  if (v->IsArrayBuffer()) {
    std::shared_ptr<v8::BackingStore> store = v.As<v8::ArrayBuffer>()->GetBackingStore();
    const auto* data = static_cast<const uint8_t*>(store->Data());
    if (!data) return std::vector<uint8_t>();
    return std::vector<uint8_t>(data, data + store->ByteLength());
  }
  if (v->IsArrayBufferView()) {
    v8::Local<v8::ArrayBufferView> view = v.As<v8::ArrayBufferView>();
    // Sized in bytes, not elements, and limited to the view's own window: a Uint16Array of 3
    // elements gives 6 bytes.
    std::vector<uint8_t> out(view->ByteLength());
    if (!out.empty()) view->CopyContents(out.data(), out.size());
    return out;
  }
  return std::nullopt;
}

// Hands the vector's storage to V8 without copying the bytes.
v8::Local<v8::ArrayBuffer> NewArrayBuffer(v8::Isolate* iso, std::vector<uint8_t> bytes) {
  if (bytes.empty()) return v8::ArrayBuffer::New(iso, 0);
  auto owned = std::make_unique<std::vector<uint8_t>>(std::move(bytes));
  std::unique_ptr<v8::BackingStore> store =
      v8::ArrayBuffer::NewBackingStore(owned->data(), owned->size(), &FreeBytes, owned.get());
  // The backing store frees the bytes from now on.
  owned.release();
  return v8::ArrayBuffer::New(iso, std::shared_ptr<v8::BackingStore>(std::move(store)));
}

// A failure inside the guard becomes a script exception, and the returned handle stays empty.
ObjectHandle NewByteArray(v8::Isolate* iso, const CallInfo& info, int argc, int envIdx) noexcept {
  ObjectHandle made;
  Guard(iso, [&] {
    auto bytes =
        std::make_shared<std::vector<uint8_t>>(argc > 0 ? ByteArrayFrom(iso, info[0], envIdx) : std::vector<uint8_t>());
    made = ScriptValueApi::HandleOfNewObject<std::vector<uint8_t>>(iso, envIdx, std::move(bytes));
  });
  return made;
}

}  // namespace engine::script::detail

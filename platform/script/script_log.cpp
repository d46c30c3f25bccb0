/*
 * Writes script messages to a log and converts text between V8 values and UTF-8. Log goes to the
 * engine's log when VESKO_SCRIPT_HAS_CORE is defined and to stderr otherwise. ToUtf8 and ToV8
 * answer a failed conversion with a fallback or an empty string, and ThrowError uses ToV8 to leave
 * an error pending in the isolate.
 */
#include <cstdio>
#include <string>

#include "platform/script/script_internal.h"

#ifdef VESKO_SCRIPT_HAS_CORE
#include "platform/core/core.h"
#endif

namespace engine::script::detail {

void Log(LogLevel level, std::string_view text) {
#ifdef VESKO_SCRIPT_HAS_CORE
  switch (level) {
    case LogLevel::Info:
      engine::Log::Info(text);
      break;
    case LogLevel::Warning:
      engine::Log::Warning(text);
      break;
    case LogLevel::Error:
      engine::Log::Error(text);
      break;
  }
#else
  const char* tag = level == LogLevel::Error ? "Error" : level == LogLevel::Warning ? "Warning" : "Info";
  // A string_view need not end in a null character, so the length is passed along with the
  // pointer.
  std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(text.size()), text.data());
#endif
}

std::string ToUtf8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::string_view fallback) {
  if (value.IsEmpty()) return std::string(fallback);
  if (value->IsString()) {
    v8::String::Utf8Value utf8(isolate, value);
    return *utf8 ? std::string(*utf8, static_cast<size_t>(utf8.length())) : std::string(fallback);
  }
  // Symbols refuse an implicit conversion; everything else may run user
  // code (toString), which can throw.
  v8::TryCatch guard(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::String> text;
  // The recursion stops after one step because the description is a string there: Symbol("a")
  // gives "Symbol(a)", and a symbol without one gives "Symbol()".
  if (value->IsSymbol()) {
    v8::Local<v8::Value> description = value.As<v8::Symbol>()->Description(isolate);
    return "Symbol(" + (description->IsString() ? ToUtf8(isolate, description) : std::string()) + ")";
  }
  // If toString throws, the guard above swallows the exception, so the caller gets the fallback
  // with nothing pending.
  if (context.IsEmpty() || !value->ToString(context).ToLocal(&text)) return std::string(fallback);
  v8::String::Utf8Value utf8(isolate, text);
  return *utf8 ? std::string(*utf8, static_cast<size_t>(utf8.length())) : std::string(fallback);
}

v8::Local<v8::String> ToV8(v8::Isolate* isolate, std::string_view text) {
  v8::Local<v8::String> result;
  // The size is checked before it is narrowed to int for V8.
  if (text.size() > static_cast<size_t>(v8::String::kMaxLength) ||
      !v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
           .ToLocal(&result)) {
    return v8::String::Empty(isolate);
  }
  return result;
}

void ThrowError(v8::Isolate* isolate, std::string_view message, const char* code) {
  v8::Local<v8::Value> error = v8::Exception::Error(ToV8(isolate, message));
  if (code != nullptr && error->IsObject()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    error.As<v8::Object>()->Set(context, ToV8(isolate, "code"), ToV8(isolate, code)).FromMaybe(false);
  }
  isolate->ThrowException(error);
}

}  // namespace engine::script::detail

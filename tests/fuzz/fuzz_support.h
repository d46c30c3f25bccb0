// What the fuzz targets share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/core/log.h"

namespace vesko::fuzz {

// Refused inputs log why; at millions of runs that is only noise.
inline void QuietLog() {
  static const int sink = engine::Log::AddSink([](engine::LogLevel, std::string_view) {});
  (void)sink;
}

inline std::span<const uint8_t> Bytes(const uint8_t* data, size_t size) { return {data, size}; }
inline std::string_view Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

}  // namespace vesko::fuzz

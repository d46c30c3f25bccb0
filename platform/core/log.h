// The engine log: levels, sinks and a capture for tests.
//
// Threads: any thread may log; sinks run one at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

std::string_view ToString(LogLevel level);  // "Info", "Warning", "Error"

namespace Log {
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Write(LogLevel level, std::string_view message);
// Sinks are called one at a time, in registration order, on the logging
// thread. With no sink registered, lines go to standard error.
int AddSink(std::function<void(LogLevel, std::string_view)> sink);
void RemoveSink(int id);
// A sink printing "[Level] message" lines to standard output.
int AddConsoleSink();
}  // namespace Log

// Collects log lines while it lives (for tests). Thread-safe.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::pair<LogLevel, std::string>> lines() const;
  // True when a line of this level contains `text`.
  bool Contains(LogLevel level, std::string_view text) const;
  // Number of lines of this level.
  size_t Count(LogLevel level) const;
  void Clear();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  int sink_ = 0;
};

}  // namespace engine

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/core/internal.h"

namespace engine {

std::string_view ToString(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "Info";
    case LogLevel::Warning:
      return "Warning";
    case LogLevel::Error:
      return "Error";
  }
  return "Info";
}

namespace {
struct LogState {
  std::recursive_mutex mutex;
  std::vector<std::pair<int, std::function<void(LogLevel, std::string_view)>>> sinks;
  int nextId = 1;
};
LogState& Logs() {
  // Never destroyed: components may log from destructors at exit.
  static LogState* s = new LogState();
  return *s;
}
thread_local int tlDepth = 0;

void PrintLine(std::FILE* out, LogLevel level, std::string_view message) {
  std::string line;
  line.reserve(message.size() + 12);
  line += '[';
  line += ToString(level);
  line += "] ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}
}  // namespace

namespace Log {
void Write(LogLevel level, std::string_view message) {
  auto& s = Logs();
  std::lock_guard lock(s.mutex);
  // A sink that logs would recurse without end; its own lines are dropped.
  if (tlDepth > 0) return;
  ++tlDepth;
  if (s.sinks.empty()) {
    PrintLine(stderr, level, message);
  } else {
    for (auto& [id, sink] : s.sinks) {
      try {
        sink(level, message);
      } catch (...) {
        // A failing sink must not take the caller down with it.
      }
    }
  }
  --tlDepth;
}
void Info(std::string_view message) { Write(LogLevel::Info, message); }
void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
void Error(std::string_view message) { Write(LogLevel::Error, message); }

int AddSink(std::function<void(LogLevel, std::string_view)> sink) {
  auto& s = Logs();
  std::lock_guard lock(s.mutex);
  const int id = s.nextId++;
  s.sinks.emplace_back(id, std::move(sink));
  return id;
}

void RemoveSink(int id) {
  auto& s = Logs();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const auto& p) { return p.first == id; });
}

int AddConsoleSink() {
  return AddSink([](LogLevel level, std::string_view message) { PrintLine(stdout, level, message); });
}
}  // namespace Log

struct LogCapture::Shared {
  mutable std::mutex mutex;
  std::vector<std::pair<LogLevel, std::string>> lines;
};

LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
  auto shared = shared_;
  sink_ = Log::AddSink([shared](LogLevel level, std::string_view message) {
    std::lock_guard lock(shared->mutex);
    shared->lines.emplace_back(level, std::string(message));
  });
}

LogCapture::~LogCapture() { Log::RemoveSink(sink_); }

std::vector<std::pair<LogLevel, std::string>> LogCapture::lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
  std::lock_guard lock(shared_->mutex);
  for (const auto& [l, line] : shared_->lines) {
    if (l == level && line.find(text) != std::string::npos) return true;
  }
  return false;
}

size_t LogCapture::Count(LogLevel level) const {
  std::lock_guard lock(shared_->mutex);
  size_t n = 0;
  for (const auto& p : shared_->lines) n += p.first == level ? 1 : 0;
  return n;
}

void LogCapture::Clear() {
  std::lock_guard lock(shared_->mutex);
  shared_->lines.clear();
}

namespace detail {
std::string Demangle(const char* name) {
  int status = 0;
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : name;
  std::free(d);
  return out;
}

std::string ExceptionText(const std::exception_ptr& e) {
  if (!e) return "no exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return Demangle(typeid(ex).name()) + ": " + ex.what();
  } catch (...) {
    return "unknown exception";
  }
}
}  // namespace detail

}  // namespace engine

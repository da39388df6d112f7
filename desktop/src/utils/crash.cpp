#include "utils/crash.h"

#include "utils/log.h"

#include <filesystem>

namespace mbl {

Panic::Panic(std::string message, std::source_location where)
    : std::runtime_error(std::move(message)), where_(where) {}

void panic(std::string message, std::source_location where) {
  throw Panic(std::move(message), where);
}

std::string exception_message(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s;
  } catch (...) {
  }
  return "unknown";
}

void report_crash(const std::exception_ptr& error) {
  std::string location = "unknown";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Panic& p) {
    location = fmt::format("{}:{}", p.where().file_name(), p.where().line());
  } catch (...) {
  }
  LOG_ERROR(log::kUtils, "程序发生致命崩溃 (Panic) @ {}: {}", location, exception_message(error));
}

}  // namespace mbl

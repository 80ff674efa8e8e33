#include "host/modules/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <string>

namespace {

std::atomic<void (*)(const std::string&)> missing_module_reporter{nullptr};

std::string ExecutablePath() {
  std::array<char, 4096> buffer{};
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string ModuleFolder(std::string_view executable, std::string_view from_executable) {
  const std::size_t slash = executable.rfind('/');
  std::string folder(slash == std::string_view::npos ? std::string_view(".")
                                                     : executable.substr(0, slash));
  folder += '/';
  folder += from_executable;
  return folder;
}

void* ModuleSymbol(const char* file, const char* symbol) {
  // Never destroyed: detached threads (the warm-up, a fetch) may still be here while the program
  // exits and runs the destructors of statics.
  static const std::string& folder =
      *new std::string(ModuleFolder(ExecutablePath(), QZ_MODULE_DIR_FROM_BIN));
  const std::string path = folder + '/' + file;
  // Never closed: what it hands out lives as long as the program.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* found = module == nullptr ? nullptr : dlsym(module, symbol);
  if (found == nullptr) {
    if (auto* report = missing_module_reporter.load()) report(path);
  }
  return found;
}

void SetMissingModuleReporter(void (*report)(const std::string& path)) {
  missing_module_reporter = report;
}

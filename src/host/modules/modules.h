#pragma once
// The program's own modules: code whose libraries (libcurl, GStreamer) would otherwise be
// resolved at every start, loaded instead on first use.

#include <string>
#include <string_view>

// The folder holding the modules for an executable at `executable`: `from_executable` taken
// relative to the executable's own folder. The build tree lays its executables and modules out
// as the install does, so this holds for both.
std::string ModuleFolder(std::string_view executable, std::string_view from_executable);

// Loads module `file` (once; it stays loaded) and looks `symbol` up in it. Null when either
// cannot be found. Thread-safe.
void* ModuleSymbol(const char* file, const char* symbol);

// Called with a module's path each time ModuleSymbol cannot load it or find its symbol, on the
// calling thread: a missing module is a broken installation, not an empty answer, and the user
// should learn which file is missing. Set it once, before any module is looked up.
void SetMissingModuleReporter(void (*report)(const std::string& path));

// SPDX-License-Identifier: MIT
// The engine as the program has it: a module loaded from beside the program, found by the
// program's own location and never by a search path, so nothing in the environment or the
// working folder decides what is loaded.
#include "compositing.h"
#include "engine.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace webview {

namespace {

// The same from the build folder's window/ as from an installed bin/.
constexpr const char* kModuleFromProgram = "../lib/lunvard/engine/lunvard-engine.so";

std::string ModulePath()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::string();
    return (program.parent_path() / kModuleFromProgram).lexically_normal().string();
}

} // namespace

bool EngineInstalled()
{
    const std::string path = ModulePath();
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

Engine& TheEngine()
{
    static Engine* engine = nullptr;
    if (engine != nullptr)
        return *engine;
    const std::string path = ModulePath();
    if (path.empty())
        throw std::runtime_error("The web engine (WebKitGTK) is not available on this system: the program cannot "
                                 "find where it is installed");
    // Never unloaded: the engine's libraries keep threads and types for the rest of the run.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        throw std::runtime_error(std::string("The web engine (WebKitGTK) is not available on this system: ") +
                                 ::dlerror());
    using Entry = Engine* (*)(const EngineSetup*);
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "lunvard_engine"));
    if (entry == nullptr)
        throw std::runtime_error("The web engine (WebKitGTK) is not available on this system: " + path +
                                 " is not the engine");
    const EngineSetup setup{CompositingSwitchedOff()};
    engine = entry(&setup);
    return *engine;
}

} // namespace webview

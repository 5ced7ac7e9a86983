// SPDX-License-Identifier: MIT
// The engine module's one entry, which the program looks up by name once it has loaded the module.
#include "engine_requests.h"

extern "C" __attribute__((visibility("default"))) webview::Engine* lunvard_engine(const webview::EngineSetup* setup)
{
    return &webview::detail::MakeEngine(*setup);
}

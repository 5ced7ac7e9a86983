// SPDX-License-Identifier: MIT
// The engine linked into the program that uses it, as the tests have it.
#include "compositing.h"
#include "engine_requests.h"

namespace webview {

bool EngineInstalled()
{
    return EngineAvailable();
}

Engine& TheEngine()
{
    return detail::MakeEngine(EngineSetup{CompositingSwitchedOff()});
}

} // namespace webview

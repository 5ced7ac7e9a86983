// SPDX-License-Identifier: MIT
#pragma once

// Our functions that the toolkit's, the engine's or the accessibility library's C code calls back.
// An exception must not unwind through that code, which ends the program; it stops at the edge,
// and the application's error box shows it as it shows one that escapes any other handler. A
// callback that runs nothing that can throw (toolkit calls and arithmetic alone) needs no guard.

#include <glib.h>
#include <wx/app.h>

#include <exception>
#include <type_traits>

namespace webview {

namespace detail {

inline void LogException(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        g_warning("%s", e.what());
    } catch (...) {
        g_warning("Unknown error");
    }
}

} // namespace detail

// Shows `error` in the application's error box on the loop's next turn: the C code that called us
// gets its answer first, and no modal loop runs inside it. Without an application (while the
// program ends) the error is logged.
inline void ShowAfterCallback(std::exception_ptr error) noexcept
{
    try {
        if (wxTheApp == nullptr) {
            detail::LogException(error);
            return;
        }
        wxTheApp->CallAfter([error] {
            try {
                std::rethrow_exception(error);
            } catch (...) {
                // The application's hook shows the exception being handled; the toolkit's own
                // hook, where there is no other, throws it on.
                try {
                    if (wxTheApp)
                        wxTheApp->OnExceptionInMainLoop();
                } catch (...) {
                    detail::LogException(error);
                }
            }
        });
    } catch (...) {
        detail::LogException(error);
    }
}

namespace detail {

template <class Result, class Handler, class... Args>
Result CallCaught(Handler&& handler, Args... args) noexcept
{
    try {
        return handler(args...);
    } catch (...) {
        ShowAfterCallback(std::current_exception());
    }
    // What a handler that did nothing answers: FALSE lets the next handler or the default one
    // act, a null widget refuses.
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

template <auto Handler>
struct FunctionGuard;

template <class Result, class... Args, Result (*Handler)(Args...)>
struct FunctionGuard<Handler> {
    static Result Call(Args... args) noexcept { return CallCaught<Result>(Handler, args...); }
};

template <class Lambda, class Operator = decltype(&Lambda::operator())>
struct LambdaGuard;

template <class Lambda, class Result, class... Args>
struct LambdaGuard<Lambda, Result (Lambda::*)(Args...) const> {
    static Result Call(Args... args) noexcept { return CallCaught<Result>(Lambda{}, args...); }
};

} // namespace detail

// The function to hand the C code for `Handler`: it answers as the handler does, and when the
// handler throws, the error box shows the exception and the C code gets the empty answer.
template <auto Handler>
inline constexpr auto Caught = &detail::FunctionGuard<Handler>::Call;

// The same for a handler written in place, a lambda without captures.
template <class Lambda>
constexpr auto Guarded(Lambda)
{
    return &detail::LambdaGuard<Lambda>::Call;
}

} // namespace webview

// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The message as the error box shows it: a period is added when the last character sorts after
// ".", so a message that ends in ")" or "." is left alone.
std::string ErrorBoxText(std::string_view message);

// The application's title: the executable's file name without its folder, cut at its first ".",
// the first character as it is and the rest lower-cased.
std::string ApplicationTitle(std::string_view executablePath);

// What an error box shows; tests install a recorder instead of the modal box.
struct ErrorBoxContent {
    std::string title;
    std::string text;
};
using ErrorBoxPresenter = std::function<void(const ErrorBoxContent&)>;

// Shows `message` in the error box: modal, an OK button, the error icon, the application title.
void ShowErrorBox(std::string_view message);
// Replaces the modal box (an empty presenter restores it); returns the previous one.
ErrorBoxPresenter SetErrorBoxPresenter(ErrorBoxPresenter presenter);

// Shows the exception being handled in the error box; for use inside a catch block only.
void ShowCurrentException();

} // namespace platform

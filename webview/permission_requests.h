// SPDX-License-Identifier: MIT
#pragma once

// What a page asks to be allowed (notifications, the location, the camera…), put to the user one
// request at a time. An answer holds for that request only: nothing is stored, so the next visit
// asks again.

#include <functional>
#include <memory>
#include <string>

namespace webview {

enum class Permission {
    Notifications,
    Location,
    Camera,
    Microphone,
    CameraAndMicrophone,
    Screen,
    Devices,
    ClipboardReading,
    PointerLock,
    StorageAccess,
    ProtectedMedia,
    MediaPlugins,
    Other,
};

// The question the user reads: the asking site's origin and what it asks for.
std::string PermissionQuestion(const std::string& origin, Permission permission);

// The requests of one engine view. `show` gets the question to show, or an empty text when there
// is nothing left to ask. What is unanswered when the view starts loading another page, or when
// this goes, is denied.
class PermissionRequests {
public:
    PermissionRequests(void* nativeView, std::function<void(const std::string& question)> show);
    ~PermissionRequests();
    PermissionRequests(const PermissionRequests&) = delete;
    PermissionRequests& operator=(const PermissionRequests&) = delete;

    // Answers the request shown, and shows the next one.
    void Answer(bool allow);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace webview

// SPDX-License-Identifier: MIT
#pragma once

// What a page asks to be allowed (notifications, the location, the camera…), put to the user one
// question at a time. An answer holds for that question until the page is left: nothing is
// stored, so the next visit asks again.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// What becomes of a page's request, by the question it puts (`kind` tells apart requests that
// read alike): the same question as one waiting or shown gets that one's answer, a question
// answered already on this visit gets that answer at once, and past `kMostWaiting` questions the
// page asks no more.
enum class Arrival { Asks, JoinsWaiting, AnsweredAlready, TooMany };
// A page asks at most one question per kind in its own name, and the same question joins the
// one waiting; only frames asking in the names of other sites can go past this.
constexpr std::size_t kMostWaiting = static_cast<std::size_t>(Permission::Other) + 1;

struct QuestionKey {
    std::string question;
    std::string kind;
    bool operator==(const QuestionKey&) const = default;
};

Arrival ArrivalOf(const QuestionKey& asked, const std::vector<QuestionKey>& waiting,
                  const std::vector<QuestionKey>& answered);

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

#include "desktop.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace desktop {

CommandResult Run(const std::string& command)
{
    CommandResult result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

Program::Program(const std::filesystem::path& executable, const std::filesystem::path& folder)
{
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        ::execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

Program::~Program()
{
    if (!reaped_) {
        Kill(SIGKILL);
        WaitForExit(std::chrono::seconds(10));
    }
}

std::optional<std::string> Program::WaitForWindow(const std::string& title, std::chrono::seconds timeout)
{
    std::optional<std::string> window;
    WaitUntil(
        [&] {
            const CommandResult found = Run("xdotool search --onlyvisible --pid " + std::to_string(pid_)
                + " --name " + Quote("^" + title + "$") + " 2>/dev/null");
            std::istringstream lines(found.output);
            std::string id;
            if (std::getline(lines, id) && !id.empty())
                window = id;
            return window.has_value();
        },
        timeout);
    return window;
}

std::optional<int> Program::WaitForExit(std::chrono::seconds timeout)
{
    if (reaped_)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

void Program::Kill(int signal)
{
    if (!reaped_)
        ::kill(pid_, signal);
}

Geometry WindowGeometry(const std::string& window)
{
    Geometry g;
    std::istringstream lines(Run("xdotool getwindowgeometry --shell " + window).output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const int value = std::stoi(line.substr(eq + 1));
        if (key == "X")
            g.x = value;
        else if (key == "Y")
            g.y = value;
        else if (key == "WIDTH")
            g.width = value;
        else if (key == "HEIGHT")
            g.height = value;
    }
    return g;
}

std::optional<Geometry> FrameExtents(const std::string& window)
{
    const std::string out = Run("xprop -id " + window + " _NET_FRAME_EXTENTS").output;
    const auto eq = out.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    Geometry g;
    char comma = 0;
    std::istringstream values(out.substr(eq + 1));
    // left, right, top, bottom
    values >> g.x >> comma >> g.width >> comma >> g.y >> comma >> g.height;
    return g;
}

std::string WindowName(const std::string& window)
{
    std::string name = Run("xdotool getwindowname " + window).output;
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

bool HasState(const std::string& window, const std::string& atom)
{
    return Run("xprop -id " + window + " _NET_WM_STATE").output.find(atom) != std::string::npos;
}

void ClickAt(const std::string& window, int x, int y)
{
    Run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y)
        + " click 1");
}

void Type(const std::string& text)
{
    Run("xdotool type --delay 30 -- " + Quote(text));
}

void Key(const std::string& keys)
{
    Run("xdotool key --delay 30 " + keys);
}

void Screenshot(const std::filesystem::path& png)
{
    Run("import -window root " + Quote(png.string()));
}

} // namespace desktop

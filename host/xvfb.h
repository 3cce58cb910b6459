// A private X server (Xvfb) for editors under test and for tools run without a desktop. The
// server picks a free display number itself and reports it, so parallel test programs never
// collide; it ends with the object.
#pragma once

#include <sys/types.h>

#include <string>

namespace kv::host {

class Xvfb {
public:
    // Starts /usr/bin/Xvfb with one 24-bit screen of the given size and waits until it accepts
    // connections. Throws HostError when it cannot be started or does not report a display.
    explicit Xvfb(int screenWidth = 1280, int screenHeight = 1024);
    // Ends the server and reaps it.
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N"
    const std::string& displayName() const { return displayName_; }

private:
    void stop() noexcept;

    pid_t pid_ = -1;
    std::string displayName_;
};

} // namespace kv::host

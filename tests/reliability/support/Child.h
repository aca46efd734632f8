// The built `mirelo` as a separate process of a sandboxed user, with pipes on all three streams.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirelo::reliability {

// HOME, XDG_CONFIG_HOME and XDG_DATA_HOME under one folder, so no test touches the real ones.
struct Sandbox {
    std::filesystem::path home;
    std::filesystem::path config() const { return home / ".config"; }
    std::filesystem::path data() const { return home / ".local/share"; }
    std::filesystem::path dataDirectory() const { return data() / "mirelo"; }
    std::filesystem::path defaultsFile() const { return config() / "mirelo" / "defaults.json"; }
};

struct Finished {
    int status = -1;  // the exit status, or -1 when the child did not exit
    int signal = 0;   // the terminating signal, if any
    std::string out;
    std::string err;
    long maxResidentKiB = 0;  // the child's own peak, from wait4
};

class Child {
public:
    Child(const std::vector<std::string>& arguments, const Sandbox& sandbox);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    void kill(int signal) const;

    // Writes to the child's standard input; false once it no longer reads.
    bool send(std::string_view bytes);
    void closeInput();
    // The next line on standard output without its line feed; nothing at its end or after `patience`
    // (a guard against a hang only).
    std::optional<std::string> line(std::chrono::milliseconds patience = std::chrono::seconds(60));

    // Closes standard input, reads both outputs to their end and reaps the child.
    Finished wait();

private:
    bool pump(int timeoutMs);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    bool reaped_ = false;
    std::string outBuffer_;
    std::string errBuffer_;
};

// Starts `mirelo` with the arguments and waits for it.
Finished runMirelo(const std::vector<std::string>& arguments, const Sandbox& sandbox);

}  // namespace mirelo::reliability

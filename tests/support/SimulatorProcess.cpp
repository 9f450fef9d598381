#include "support/SimulatorProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

std::string SimulatorProcess::Program()
{
    return QUORVANE_SIM_PATH;
}

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& arguments)
{
    int output[2];
    if (::pipe(output) != 0)
        throw std::runtime_error("cannot make a pipe for the simulator");

    std::vector<std::string> words = {Program(), "--listen", "127.0.0.1:0"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    Pid = ::fork();
    if (Pid < 0)
        throw std::runtime_error("cannot start the simulator");
    if (Pid == 0)
    {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output[1]);

    // The first line it prints names the port: "quorvane-sim listening on 127.0.0.1:PORT".
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        pollfd readable = {output[0], POLLIN, 0};
        if (::poll(&readable, 1, 100) <= 0)
            continue;
        char chunk[256];
        const ssize_t count = ::read(output[0], chunk, sizeof chunk);
        if (count <= 0)
            break;
        line.append(chunk, static_cast<size_t>(count));
    }
    ::close(output[0]);
    const size_t colon = line.rfind(':');
    if (line.find("listening on") == std::string::npos || colon == std::string::npos)
    {
        Stop();
        throw std::runtime_error("the simulator did not report its port: " + line);
    }
    ListenPort = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));
}

SimulatorProcess::~SimulatorProcess()
{
    Stop();
}

void SimulatorProcess::Stop()
{
    if (Pid <= 0)
        return;
    ::kill(Pid, SIGTERM);
    for (int i = 0; i < 200; ++i)
    {
        if (::waitpid(Pid, nullptr, WNOHANG) == Pid)
        {
            Pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(Pid, SIGKILL);
    ::waitpid(Pid, nullptr, 0);
    Pid = -1;
}

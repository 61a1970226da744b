#include "QueloPrivilegedRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

class PkexecRunner : public QueloPrivilegedRunner {
public:
    bool available() override { return !program().empty(); }

    int run(const std::vector<std::string>& arguments) override
    {
        std::string pkexec = program();
        if (pkexec.empty() || arguments.empty())
            return -1;
        std::vector<std::string> all { pkexec };
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        // No channel to the tool but the terminal's error output: the
        // prompt is the polkit agent's.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, pkexec.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR)
                return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static std::string program()
    {
        for (const char* path : { "/usr/bin/pkexec", "/bin/pkexec" }) {
            if (access(path, X_OK) == 0)
                return path;
        }
        return std::string();
    }
};

} // namespace

std::unique_ptr<QueloPrivilegedRunner> QueloPrivilegedRunner::pkexec()
{
    return std::make_unique<PkexecRunner>();
}

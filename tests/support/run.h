// Test support: run a built program the way a user does and capture what it
// printed, plus small file helpers and a scratch directory per test.
#ifndef KORVAN_TEST_RUN_H
#define KORVAN_TEST_RUN_H

#include <map>
#include <optional>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;   // exit status; 128 + signal number when killed by a signal
    std::string out;   // standard output
    std::string err;   // standard error
};

struct RunOptions {
    // Variables to set (a value) or remove (nullopt) in the child's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::string cwd;    // working directory; empty = the test's own
    std::string input;  // fed to standard input
};

RunResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// A fresh directory removed (with its contents) when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);
bool FileExists(const std::string& path);
// Names of the entries of a directory, sorted.
std::vector<std::string> ListDir(const std::string& path);

#endif
